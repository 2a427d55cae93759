#include "feed_binding.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTimer>

#include "influx_feed.h"
#include "influx_sender.h"
#include "main_window.h"
#include "point_queue.h"
#include "receive_binding.h"

namespace tarvik {
namespace {

std::optional<DashboardFeedSettings> askFeed(QWidget* parent, const DashboardFeedSettings& last) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Dashboard feed"));
    auto* form = new QFormLayout(&dialog);
    auto* enabled = new QCheckBox(QStringLiteral("Send every record received live to InfluxDB"));
    enabled->setChecked(last.enabled);
    auto* url = new QLineEdit(last.url);
    url->setPlaceholderText(QStringLiteral("http://127.0.0.1:8086"));
    auto* database = new QLineEdit(last.database);
    database->setPlaceholderText(QStringLiteral("InfluxDB 1.x"));
    auto* organisation = new QLineEdit(last.organisation);
    organisation->setPlaceholderText(QStringLiteral("InfluxDB 2.x"));
    auto* bucket = new QLineEdit(last.bucket);
    bucket->setPlaceholderText(QStringLiteral("InfluxDB 2.x"));
    auto* station = new QLineEdit(last.station);
    station->setPlaceholderText(QStringLiteral("your callsign, the points' station tag"));
    auto* tokenFile = new QLineEdit(last.tokenFile);
    tokenFile->setPlaceholderText(QStringLiteral("file holding the token (else $INFLUX_TOKEN)"));
    form->addRow(enabled);
    form->addRow(QStringLiteral("Server &URL:"), url);
    form->addRow(QStringLiteral("&Database:"), database);
    form->addRow(QStringLiteral("&Organisation:"), organisation);
    form->addRow(QStringLiteral("&Bucket:"), bucket);
    form->addRow(QStringLiteral("S&tation:"), station);
    form->addRow(QStringLiteral("To&ken file:"), tokenFile);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    DashboardFeedSettings chosen;
    chosen.enabled = enabled->isChecked();
    chosen.url = url->text().trimmed();
    chosen.database = database->text().trimmed();
    chosen.organisation = organisation->text().trimmed();
    chosen.bucket = bucket->text().trimmed();
    chosen.station = station->text().trimmed();
    chosen.tokenFile = tokenFile->text().trimmed();
    return chosen;
}

}  // namespace

DashboardFeedPrompt dashboardFeedDialog(QWidget* parent) {
    return [parent](const DashboardFeedSettings& last) { return askFeed(parent, last); };
}

FeedBinding::FeedBinding(MainWindow& window, ReceiveBinding& receive,
                         std::unique_ptr<QSettings> settings, DashboardFeedPrompt prompt,
                         const QString& queueFolder)
    : QObject(&window),
      window_(window),
      receive_(&receive),
      settings_(std::move(settings)),
      prompt_(std::move(prompt)),
      queue_(std::make_unique<PointQueue>(queueFolder)),
      sender_(std::make_unique<InfluxSender>(*queue_)) {
    if (QMenu* menu = window.menuBar()->findChild<QMenu*>(QStringLiteral("receiveMenu"))) {
        QAction* action = menu->addAction(QStringLiteral("Dashboard &feed\u2026"));
        action->setObjectName(QStringLiteral("dashboardFeedAction"));
        connect(action, &QAction::triggered, this, &FeedBinding::editSettings);
    }
    connect(sender_.get(), &InfluxSender::stateChanged, &receive, &ReceiveBinding::showState);
    connect(sender_.get(), &InfluxSender::pointsRefused, this, [this](const QString& text) {
        window_.setStatusText(text.at(0).toUpper() + text.mid(1) + QLatin1Char('.'));
    });
    // Records are gathered as they come and go to disk about once a second.
    flush_ = new QTimer(this);
    flush_->setInterval(1000);
    connect(flush_, &QTimer::timeout, this, &FeedBinding::flush);
    receive.setFeedHooks(
        [this](const RecordStore& store, RecordGroup group, std::size_t n) {
            if (feed_) feed_->addRecord(store, group, n);
        },
        [this] {
            const QString text = stateText();
            if (text.isEmpty()) return std::pair<QString, QString>();
            return std::pair{text, QStringLiteral("dashboard %1 sent").arg(sender_->sentPoints())};
        });
    current_ = DashboardFeedSettings::load(*settings_);
    applySettings();
}

FeedBinding::~FeedBinding() {
    // The window's widgets may be gone by now: what was gathered reaches the
    // queue for the next run, and nothing is shown.
    sender_->disconnect();
    QString ignored;
    queueGathered(&ignored);
    if (receive_) receive_->setFeedHooks({}, {});
}

bool FeedBinding::queueGathered(QString* error) {
    return !feed_ || !feed_->hasPending() || feed_->flush(error);
}

void FeedBinding::applySettings() {
    flush();
    feed_.reset();
    flush_->stop();
    problem_.clear();
    if (!current_.enabled) {
        if (receive_) receive_->showState();
        return;
    }
    const QString url =
        influxWriteUrl({current_.url, current_.database, current_.organisation, current_.bucket});
    QByteArray token = qgetenv("INFLUX_TOKEN").trimmed();
    if (!current_.tokenFile.isEmpty()) {
        QFile file(current_.tokenFile);
        if (file.open(QIODevice::ReadOnly)) {
            token = file.readAll().trimmed();
        } else {
            problem_ = QStringLiteral("cannot read the token file %1 (%2)")
                           .arg(QDir::toNativeSeparators(current_.tokenFile), file.errorString());
        }
    }
    if (url.isEmpty()) problem_ = QStringLiteral("set an http:// URL and a database or bucket");
    if (problem_.isEmpty()) {
        sender_->setToken(token);
        feed_ = std::make_unique<InfluxFeed>(
            *queue_, url, current_.station.toLatin1().toStdString(), PointSource::Live);
        flush_->start();
        sender_->kick();  // what an earlier run left
    }
    if (receive_) receive_->showState();
}

void FeedBinding::flush() {
    if (!feed_) return;
    if (feed_->untimed() > untimedShown_) {
        untimedShown_ = feed_->untimed();
        window_.setStatusText(QStringLiteral("Dashboard feed: %1 records without a time left out.")
                                  .arg(untimedShown_));
    }
    if (!feed_->hasPending()) return;
    QString error;
    if (!queueGathered(&error)) {
        window_.setStatusText(
            QStringLiteral("Dashboard feed: the queue %1 cannot take records (%2).")
                .arg(QDir::toNativeSeparators(queue_->folder()), error));
        return;
    }
    sender_->kick();
}

void FeedBinding::editSettings() {
    if (!prompt_) return;
    const auto chosen = prompt_(current_);
    if (!chosen) return;
    chosen->save(*settings_);
    current_ = DashboardFeedSettings::load(*settings_);
    applySettings();
}

QString FeedBinding::stateText() const {
    if (!problem_.isEmpty()) return QStringLiteral("dashboard: ") + problem_;
    if (!feed_ && sender_->sentPoints() == 0) return {};
    return QStringLiteral("dashboard: ") + sender_->stateText();
}

}  // namespace tarvik
