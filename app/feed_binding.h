// Binds the dashboard feed to the window: "Dashboard feed…" in the Receive
// menu (an InfluxDB server, database or bucket, an MQTT broker, station
// name, on/off; off until switched on), every record received live through
// the point queue to the database and through the spool to the broker, and
// the feed's state beside the menus.
#pragma once

#include <QByteArray>
#include <QObject>
#include <vector>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "feed_settings.h"

class QSettings;
class QTimer;
class QWidget;

namespace tarvik {

class InfluxFeed;
class InfluxSender;
class MqttPublisher;
class MqttSpool;
class MainWindow;
class PointQueue;
class ReceiveBinding;

// Asks for the settings, starting from the last; tests answer in its place.
using DashboardFeedPrompt =
    std::function<std::optional<DashboardFeedSettings>(const DashboardFeedSettings&)>;
DashboardFeedPrompt dashboardFeedDialog(QWidget* parent);

// The fields of the dialog a problem can lie in (None: the settings as a whole).
enum class FeedField { None, Url, Database, TokenFile, MqttUrl, MqttPrefix, MqttPasswordFile };
struct FeedProblem {
    FeedField field;
    QString reason;
};
// What keeps the settings from working, field by field: an address without
// its scheme or with a port out of range, a password in an address, a
// secret's file that cannot be read, nothing to send to; none when they can.
std::vector<FeedProblem> feedSettingsProblems(const DashboardFeedSettings& settings);

// A secret as the feed reads it: its file's content, trimmed, or with no file
// named the environment's `variable`; false with the reason ("cannot read
// the token file …") when the file cannot be read.
bool readFeedSecret(const QString& file, const char* what, const char* variable,
                    QByteArray& secret, QString& error);

class FeedBinding : public QObject {
    Q_OBJECT
  public:
    // The point queue's and the MQTT spool's folders (the spool's own
    // default when empty).
    FeedBinding(MainWindow& window, ReceiveBinding& receive, std::unique_ptr<QSettings> settings,
                DashboardFeedPrompt prompt, const QString& queueFolder,
                const QString& spoolFolder = {});
    ~FeedBinding() override;

    void editSettings();
    const DashboardFeedSettings& settings() const { return current_; }
    // "dashboard: sent 120 points, queued 0 batches", empty while off and idle.
    QString stateText() const;
    const InfluxSender* sender() const { return sender_.get(); }
    const MqttPublisher* publisher() const { return mqtt_.get(); }

  private:
    // A feed for the settings as they are now (none while off or incomplete).
    void applySettings();
    void flush();
    // The broker of the settings, if any; false with problem_ set.
    bool startMqtt();
    // Moves gathered records into the on-disk queue; false with the reason.
    bool queueGathered(QString* error);

    MainWindow& window_;
    // Both bindings go with the window, the reception first: the feed must
    // not reach it afterwards.
    QPointer<ReceiveBinding> receive_;
    std::unique_ptr<QSettings> settings_;
    DashboardFeedPrompt prompt_;
    DashboardFeedSettings current_;
    QString problem_;  // why the feed cannot run with these settings
    std::unique_ptr<PointQueue> queue_;
    std::unique_ptr<InfluxSender> sender_;
    std::unique_ptr<InfluxFeed> feed_;
    QString spoolFolder_;
    std::unique_ptr<MqttSpool> spool_;
    std::unique_ptr<MqttPublisher> mqtt_;  // after the spool: goes first
    QString publishedState_;               // the reception state last published
    QString shownMqttState_;               // the feed's state when the broker was last looked at
    QTimer* flush_ = nullptr;
    std::size_t untimedShown_ = 0;
};

}  // namespace tarvik
