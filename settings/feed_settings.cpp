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

}  // namespace

DashboardFeedSettings DashboardFeedSettings::load(const QSettings& settings) {
    DashboardFeedSettings s;
    s.enabled = settings.value(kEnabled).toString() == QLatin1String("true");
    s.url = settings.value(kUrl).toString();
    s.database = settings.value(kDatabase).toString();
    s.organisation = settings.value(kOrganisation).toString();
    s.bucket = settings.value(kBucket).toString();
    s.station = settings.value(kStation).toString();
    s.tokenFile = settings.value(kTokenFile).toString();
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
}

}  // namespace tarvik
