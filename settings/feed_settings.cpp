/*
 * Maps DashboardFeedSettings to the "dashboard" keys of the settings file and back. load takes
 * every text field as stored, empty when missing, except mqttPrefix, which keeps its built-in
 * default when the key is absent. The three switches are on only for the exact text "true". save
 * writes all thirteen keys unconditionally, so fields cleared in the struct are stored as empty
 * strings rather than removed.
 */
#include "feed_settings.h"

#include <QSettings>

namespace tarvik {
namespace {

const QString kEnabled = QStringLiteral("dashboard/enabled");
const QString kUrl = QStringLiteral("dashboard/url");
const QString kDatabase = QStringLiteral("dashboard/database");
const QString kOrganisation = QStringLiteral("dashboard/organisation");
const QString kBucket = QStringLiteral("dashboard/bucket");
const QString kStation = QStringLiteral("dashboard/station");
const QString kTokenFile = QStringLiteral("dashboard/tokenFile");
const QString kMqttUrl = QStringLiteral("dashboard/mqttUrl");
const QString kMqttPrefix = QStringLiteral("dashboard/mqttPrefix");
const QString kMqttUser = QStringLiteral("dashboard/mqttUser");
const QString kMqttPasswordFile = QStringLiteral("dashboard/mqttPasswordFile");
const QString kMqttChannelTopics = QStringLiteral("dashboard/mqttChannelTopics");
const QString kMqttDiscovery = QStringLiteral("dashboard/mqttDiscovery");

}  // namespace

DashboardFeedSettings DashboardFeedSettings::load(const QSettings& settings) {
    DashboardFeedSettings s;
    // Compared as text, so that a stored "false", a typo or a missing key all leave the feed off.
    s.enabled = settings.value(kEnabled).toString() == QLatin1String("true");
    s.url = settings.value(kUrl).toString();
    s.database = settings.value(kDatabase).toString();
    s.organisation = settings.value(kOrganisation).toString();
    s.bucket = settings.value(kBucket).toString();
    s.station = settings.value(kStation).toString();
    s.tokenFile = settings.value(kTokenFile).toString();
    s.mqttUrl = settings.value(kMqttUrl).toString();
    // The struct's default is passed as the fallback: a missing key gives "tarvik2", but a key
    // stored empty loads as empty.
    s.mqttPrefix = settings.value(kMqttPrefix, s.mqttPrefix).toString();
    s.mqttUser = settings.value(kMqttUser).toString();
    // Only the path of the password file is kept, as with tokenFile; the file's contents are not
    // read here.
    s.mqttPasswordFile = settings.value(kMqttPasswordFile).toString();
    s.mqttChannelTopics = settings.value(kMqttChannelTopics).toString() == QLatin1String("true");
    s.mqttDiscovery = settings.value(kMqttDiscovery).toString() == QLatin1String("true");
    return s;
}

void DashboardFeedSettings::save(QSettings& settings) const {
    settings.setValue(kEnabled, enabled);
    settings.setValue(kUrl, url);
    settings.setValue(kDatabase, database);
    settings.setValue(kOrganisation, organisation);
    settings.setValue(kBucket, bucket);
    settings.setValue(kStation, station);
    settings.setValue(kTokenFile, tokenFile);
    settings.setValue(kMqttUrl, mqttUrl);
    // An empty prefix is written as empty and then loads as empty, not as the default.
    settings.setValue(kMqttPrefix, mqttPrefix);
    settings.setValue(kMqttUser, mqttUser);
    settings.setValue(kMqttPasswordFile, mqttPasswordFile);
    settings.setValue(kMqttChannelTopics, mqttChannelTopics);
    settings.setValue(kMqttDiscovery, mqttDiscovery);
}

}  // namespace tarvik
