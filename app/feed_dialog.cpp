// "Dashboard feed…": the station, then InfluxDB and MQTT each in a group of
// its own, every field checked before the dialog closes; a test of the
// settings as they stand against the server and the broker.
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>
#include <map>
#include <memory>

#include "feed_binding.h"
#include "influx_probe.h"
#include "influx_sender.h"
#include "mqtt_probe.h"
#include "mqtt_publisher.h"

namespace tarvik {
namespace {

QString fileProblem(const QString& path, const char* what) {
    // An empty path is not a problem: the secret then comes from the environment.
    if (path.isEmpty()) return {};
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("There is no %1 %2.").arg(QLatin1StringView(what), QDir::toNativeSeparators(path));
    // A directory at the path is reported as unreadable, not as missing.
    if (!info.isFile() || !info.isReadable())
        return QStringLiteral("The %1 %2 cannot be read.").arg(QLatin1StringView(what), QDir::toNativeSeparators(path));
    return {};
}

// How long a test waits for the server's or the broker's answer.
constexpr std::chrono::seconds kTestTimeout{10};

// A line edit with a "Browse…" button beside it that chooses a file.
QWidget* withBrowse(QDialog& dialog, QLineEdit* field, const QString& title, const QString& button) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field);
    auto* browse = new QPushButton(button);
    // Named after its field, for example "feedTokenFileBrowse".
    browse->setObjectName(field->objectName() + QStringLiteral("Browse"));
    layout->addWidget(browse);
    // The dialog is the connection's context, so the button's handler goes with the dialog. The
    // file dialog opens at the field's current text.
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, field, title] {
        const QString chosen = QFileDialog::getOpenFileName(&dialog, title, field->text());
        if (!chosen.isEmpty()) field->setText(chosen);
    });
    return row;
}

std::optional<DashboardFeedSettings> askFeed(QWidget* parent, const DashboardFeedSettings& last) {
    // The dialog is modal and lives on this stack frame. Every widget below is parented to it
    // through its layouts, and the lambdas' references to locals hold only while exec runs.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Dashboard feed"));
    auto* column = new QVBoxLayout(&dialog);
    auto* enabled = new QCheckBox(
        QStringLiteral("Send every record received live to InfluxDB and/or an MQTT broker"));
    enabled->setChecked(last.enabled);
    column->addWidget(enabled);
    auto* top = new QFormLayout;
    column->addLayout(top);
    // A null hint leaves the field without placeholder text.
    const auto edit = [](const QString& text, const char* name, const char* hint) {
        auto* field = new QLineEdit(text);
        field->setObjectName(QString::fromLatin1(name));
        if (hint != nullptr) field->setPlaceholderText(QString::fromUtf8(hint));
        return field;
    };
    auto* station = edit(last.station, "feedStation", "your callsign, the points' station tag");
    top->addRow(QStringLiteral("S&tation:"), station);

    auto* influx = new QGroupBox(QStringLiteral("InfluxDB"));
    auto* influxForm = new QFormLayout(influx);
    auto* url = edit(last.url, "feedUrl", "http://127.0.0.1:8086");
    auto* database = edit(last.database, "feedDatabase", "InfluxDB 1.x");
    auto* organisation = edit(last.organisation, "feedOrganisation", "InfluxDB 2.x");
    auto* bucket = edit(last.bucket, "feedBucket", "InfluxDB 2.x");
    auto* tokenFile =
        edit(last.tokenFile, "feedTokenFile", "file holding the token (else $INFLUX_TOKEN)");
    influxForm->addRow(QStringLiteral("Server &URL:"), url);
    influxForm->addRow(QStringLiteral("&Database (1.x):"), database);
    influxForm->addRow(QStringLiteral("&Organisation (2.x):"), organisation);
    influxForm->addRow(QStringLiteral("&Bucket (2.x):"), bucket);
    influxForm->addRow(QStringLiteral("To&ken file:"),
                       withBrowse(dialog, tokenFile, QStringLiteral("Token file"),
                                  QStringLiteral("Bro&wse\u2026")));
    column->addWidget(influx);

    auto* mqtt = new QGroupBox(QStringLiteral("MQTT"));
    auto* mqttForm = new QFormLayout(mqtt);
    auto* mqttUrl = edit(last.mqttUrl, "feedMqttUrl", "mqtt://127.0.0.1:1883 or mqtts://\u2026");
    auto* mqttPrefix = edit(last.mqttPrefix, "feedMqttPrefix", nullptr);
    auto* mqttUser = edit(last.mqttUser, "feedMqttUser", nullptr);
    auto* mqttPasswordFile = edit(last.mqttPasswordFile, "feedMqttPasswordFile",
                                  "file holding the password (else $MQTT_PASSWORD)");
    mqttForm->addRow(QStringLiteral("&MQTT broker:"), mqttUrl);
    mqttForm->addRow(QStringLiteral("Topic &prefix:"), mqttPrefix);
    mqttForm->addRow(QStringLiteral("MQTT us&er:"), mqttUser);
    mqttForm->addRow(QStringLiteral("Pa&ssword file:"),
                     withBrowse(dialog, mqttPasswordFile, QStringLiteral("Password file"),
                                QStringLiteral("B&rowse\u2026")));
    auto* channelTopics = new QCheckBox(
        QStringLiteral("Each c&hannel's last value on a topic of its own, retained"));
    channelTopics->setObjectName(QStringLiteral("feedMqttChannelTopics"));
    channelTopics->setChecked(last.mqttChannelTopics);
    auto* discovery =
        new QCheckBox(QStringLiteral("Home Assistant disco&very of the beacon's channels"));
    discovery->setObjectName(QStringLiteral("feedMqttDiscovery"));
    discovery->setChecked(last.mqttDiscovery);
    mqttForm->addRow(channelTopics);
    mqttForm->addRow(discovery);
    column->addWidget(mqtt);

    // What is wrong with a field shows under it until the field changes.
    std::map<FeedField, std::pair<QFormLayout*, QLabel*>> problems;
    // These six line edits are the fields a problem can be shown under. FeedField::None has no
    // entry; its problems go to the general label.
    const std::map<FeedField, QLineEdit*> fields{
        {FeedField::Url, url},           {FeedField::Database, database},
        {FeedField::TokenFile, tokenFile}, {FeedField::MqttUrl, mqttUrl},
        {FeedField::MqttPrefix, mqttPrefix}, {FeedField::MqttPasswordFile, mqttPasswordFile}};
    for (const auto& [field, input] : fields) {
        auto* label = new QLabel;
        label->setObjectName(input->objectName() + QStringLiteral("Problem"));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The first three fields belong to the InfluxDB group and the other three to the MQTT
        // group.
        QFormLayout* form = field == FeedField::Url || field == FeedField::Database ||
                                    field == FeedField::TokenFile
                                ? influxForm
                                : mqttForm;
        // Under its field: the row after the field's own.
        int row = -1;
        QFormLayout::ItemRole role;
        // The two file fields sit inside the row widget made by withBrowse, so the form finds
        // their row through that widget, not the line edit.
        form->getWidgetPosition(field == FeedField::TokenFile || field == FeedField::MqttPasswordFile
                                    ? input->parentWidget()
                                    : input,
                                &row, &role);
        // Inserted with an empty label and hidden until a check finds a problem in its field.
        form->insertRow(row + 1, QString(), label);
        form->setRowVisible(label, false);
        problems[field] = {form, label};
        // Any edit of the field hides its problem, even if the new text is just as wrong.
        QObject::connect(input, &QLineEdit::textChanged, &dialog, [form, label] {
            label->clear();
            form->setRowVisible(label, false);
        });
    }
    // The test's button, and beside it what the server and the broker answered.
    auto* testRow = new QHBoxLayout;
    auto* test = new QPushButton(QStringLiteral("Test &connections"));
    test->setObjectName(QStringLiteral("feedTest"));
    testRow->addWidget(test, 0, Qt::AlignTop);
    auto* answers = new QVBoxLayout;
    testRow->addLayout(answers, 1);
    const auto answerLabel = [answers](const char* name) {
        auto* label = new QLabel;
        label->setObjectName(QString::fromLatin1(name));
        // The server's words as they came: never read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->hide();
        answers->addWidget(label);
        return label;
    };
    auto* influxAnswer = answerLabel("feedTestInflux");
    auto* mqttAnswer = answerLabel("feedTestMqtt");
    column->addLayout(testRow);

    auto* general = new QLabel;
    general->setObjectName(QStringLiteral("feedProblem"));
    general->setWordWrap(true);
    general->hide();
    column->addWidget(general);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    column->addWidget(buttons);
    // Reads the widgets afresh at each call and trims every text field.
    const auto chosen = [&] {
        DashboardFeedSettings c;
        c.enabled = enabled->isChecked();
        c.url = url->text().trimmed();
        c.database = database->text().trimmed();
        c.organisation = organisation->text().trimmed();
        c.bucket = bucket->text().trimmed();
        c.station = station->text().trimmed();
        c.tokenFile = tokenFile->text().trimmed();
        c.mqttUrl = mqttUrl->text().trimmed();
        c.mqttPrefix = mqttPrefix->text().trimmed();
        c.mqttUser = mqttUser->text().trimmed();
        c.mqttPasswordFile = mqttPasswordFile->text().trimmed();
        c.mqttChannelTopics = channelTopics->isChecked();
        c.mqttDiscovery = discovery->isChecked();
        return c;
    };
    // Each problem under its field (or under the groups); true when there is none.
    const auto noProblems = [&](const std::vector<FeedProblem>& found) {
        // Only the general label is reset here. A field's label stays visible from an earlier
        // check until that field is edited.
        general->hide();
        for (const FeedProblem& problem : found) {
            if (problem.field == FeedField::None) {
                general->setText(problem.reason);
                general->show();
                continue;
            }
            // operator[] finds an entry for every field other than None, since all six were filled
            // in above.
            const auto& [form, label] = problems[problem.field];
            label->setText(problem.reason);
            form->setRowVisible(label, true);
        }
        return found.empty();
    };
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // With problems, the dialog stays open and shows them.
        if (noProblems(feedSettingsProblems(chosen()))) dialog.accept();
    });

    // The probes go with the dialog: a dialog closed during a test drops the answers.
    auto* influxProbe = new InfluxProbe(&dialog);
    auto* mqttProbe = new MqttProbe(&dialog);
    // Counts the probes still waiting for an answer. It is shared by copy into each handler, and
    // the test button is enabled again when the count reaches zero.
    auto pending = std::make_shared<int>(0);
    const auto tell = [test, pending](QLabel* label, const QString& what, bool ok,
                                      const QString& text) {
        label->setText(QStringLiteral("%1 %2: %3")
                           .arg(ok ? QStringLiteral("\u2714") : QStringLiteral("\u2718"), what, text));
        label->show();
        if (--*pending == 0) test->setEnabled(true);
    };
    // Each probe's answer goes to its own label, marked with a tick or a cross.
    QObject::connect(influxProbe, &InfluxProbe::answered, &dialog, [=](bool ok, const QString& text) {
        tell(influxAnswer, QStringLiteral("InfluxDB"), ok, text);
    });
    QObject::connect(mqttProbe, &MqttProbe::answered, &dialog, [=](bool ok, const QString& text) {
        tell(mqttAnswer, QStringLiteral("MQTT"), ok, text);
    });
    QObject::connect(test, &QPushButton::clicked, &dialog, [&, pending] {
        DashboardFeedSettings s = chosen();
        s.enabled = true;  // something to test
        // The same checks as OK, so a test never starts with settings that OK would refuse.
        if (!noProblems(feedSettingsProblems(s))) return;
        influxAnswer->hide();
        mqttAnswer->hide();
        const auto asking = [](QLabel* label, const QString& text) {
            label->setText(text);
            label->show();
        };
        QByteArray secret;
        QString error;
        // InfluxDB is tested only when a server URL is given. An unreadable token file is shown at
        // once, and no probe is started or counted.
        if (!s.url.isEmpty()) {
            if (!readFeedSecret(s.tokenFile, "token file", "INFLUX_TOKEN", secret, error)) {
                asking(influxAnswer, QStringLiteral("InfluxDB: ") + error);
            } else {
                ++*pending;
                asking(influxAnswer, QStringLiteral("InfluxDB: asking\u2026"));
                influxProbe->start({s.url, s.database, s.organisation, s.bucket}, secret,
                                   kTestTimeout);
            }
        }
        MqttSettings broker;
        // The MQTT probe starts only for an address that parses; the checks above have already
        // shown a parse failure.
        if (!s.mqttUrl.isEmpty() && parseMqttUrl(s.mqttUrl.toStdString(), broker)) {
            // secret is reused here: on success it now holds the password, and it replaces the
            // token read for InfluxDB.
            if (!readFeedSecret(s.mqttPasswordFile, "password file", "MQTT_PASSWORD", secret,
                                error)) {
                asking(mqttAnswer, QStringLiteral("MQTT: ") + error);
            } else {
                broker.user = s.mqttUser.toStdString();
                broker.password = secret.toStdString();
                ++*pending;
                asking(mqttAnswer, QStringLiteral("MQTT: connecting\u2026"));
                mqttProbe->start(broker, kTestTimeout);
            }
        }
        // The button stays disabled while any probe is pending. If no probe started, it stays
        // usable.
        test->setEnabled(*pending == 0);
    });
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // Read after exec returns; the widgets still exist because the dialog is destroyed only when
    // this function returns.
    return chosen();
}

}  // namespace

std::vector<FeedProblem> feedSettingsProblems(const DashboardFeedSettings& s) {
    std::vector<FeedProblem> found;
    // The URL checks are exclusive and ordered: a password in the address first, then scheme and
    // host, and only then whether a write address can be formed. An otherwise good address for
    // which influxWriteUrl gives nothing is reported against the database field.
    if (!s.url.isEmpty()) {
        const QUrl address(s.url, QUrl::StrictMode);
        if (const QString why = influxUrlPasswordProblem(s.url); !why.isEmpty()) {
            found.push_back({FeedField::Url, why});
        } else if (!address.isValid() || address.host().isEmpty() ||
                   (address.scheme() != u"http" && address.scheme() != u"https")) {
            found.push_back({FeedField::Url, QStringLiteral("An http:// or https:// address with a "
                                                            "host and a port from 1 to 65535, such as "
                                                            "http://127.0.0.1:8086.")});
        } else if (influxWriteUrl({s.url, s.database, s.organisation, s.bucket}).isEmpty()) {
            found.push_back({FeedField::Database,
                             QStringLiteral("Name the database (InfluxDB 1.x), or the organisation "
                                            "and the bucket (2.x).")});
        }
    }
    // Checked even when no server URL is given, so a named file that is missing is always
    // reported.
    if (const QString why = fileProblem(s.tokenFile, "token file"); !why.isEmpty())
        found.push_back({FeedField::TokenFile, why});
    if (!s.mqttUrl.isEmpty()) {
        MqttSettings parsed;
        if (const std::string why = mqttUrlCredentialsProblem(s.mqttUrl.toStdString()); !why.empty()) {
            found.push_back({FeedField::MqttUrl, QString::fromStdString(why)});
        } else if (!parseMqttUrl(s.mqttUrl.toStdString(), parsed)) {
            found.push_back({FeedField::MqttUrl,
                             QStringLiteral("mqtt://HOST[:PORT] or mqtts://HOST[:PORT], the port "
                                            "from 1 to 65535.")});
        }
    }
    if (s.mqttPrefix.contains(QLatin1Char('+')) || s.mqttPrefix.contains(QLatin1Char('#')))
        found.push_back({FeedField::MqttPrefix, QStringLiteral("A topic prefix cannot hold '+' or '#'.")});
    if (const QString why = fileProblem(s.mqttPasswordFile, "password file"); !why.isEmpty())
        found.push_back({FeedField::MqttPasswordFile, why});
    // Only a switched-on feed needs a destination. Disabled settings with both addresses empty
    // pass, while the test sets enabled and so reports this.
    if (s.enabled && s.url.isEmpty() && s.mqttUrl.isEmpty())
        found.push_back({FeedField::None,
                         QStringLiteral("Give an InfluxDB server or an MQTT broker to send to.")});
    return found;
}

bool readFeedSecret(const QString& file, const char* what, const char* variable,
                    QByteArray& secret, QString& error) {
    if (file.isEmpty()) {
        // Without a named file, the secret comes from the environment variable, trimmed. It is
        // empty when the variable is unset, which still counts as success.
        secret = qgetenv(variable).trimmed();
        return true;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        // Leaves error untouched on success; on failure the message names the file and the reason
        // from QFile.
        error = QStringLiteral("cannot read the %1 %2 (%3)")
                    .arg(QLatin1StringView(what), QDir::toNativeSeparators(file), in.errorString());
        return false;
    }
    // Trimmed, so a trailing newline in the file is not part of the secret.
    secret = in.readAll().trimmed();
    return true;
}

DashboardFeedPrompt dashboardFeedDialog(QWidget* parent) {
    // Each call opens a new dialog over parent, pre-filled from the last settings.
    return [parent](const DashboardFeedSettings& last) { return askFeed(parent, last); };
}

}  // namespace tarvik
