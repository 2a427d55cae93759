/*
 * Runs a private influxd 1.x for tests, listening only on loopback ports chosen when the object is
 * built. The constructor writes a config that keeps metadata, data, WAL and log inside the
 * object's temporary folder. start() launches the process and waits until /ping answers 204;
 * stop() ends it, and so does the destructor. query() sends InfluxQL as a form POST, adding the
 * credentials once a user is set, and rows() reads the values of the first series from that
 * answer.
 */
#include "influx_server.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

#include "free_port.h"

namespace tarvik::testing {
namespace {

// Sends an empty-body POST and blocks in a local event loop until the reply finishes. `status`
// gets 0 when no HTTP status came back. The body is returned whatever the status.
QByteArray post(const QUrl& url, int* status = nullptr) {
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // 60000 ms without transfer ends the request, so a silent server cannot hold the loop forever.
    request.setTransferTimeout(60000);
    QNetworkReply* reply = network.post(request, QByteArray());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (status) *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

}  // namespace

// Returns the reason the server cannot be used, or an empty string when it can.
QString InfluxServer::missing() {
#if defined(__SANITIZE_THREAD__)
    // Once this process has forked a server, ThreadSanitizer no longer sees
    // its locks and reports the senders' guarded state as races; the plain
    // and AddressSanitizer suites run these tests.
    return QStringLiteral("a server forked by this process hides its locks from ThreadSanitizer");
#endif
    // influxd is looked up on PATH.
    return QStandardPaths::findExecutable(QStringLiteral("influxd")).isEmpty()
               ? QStringLiteral(
                     "influxd is not installed (scripts/install-deps.sh installs Debian's "
                     "influxdb)")
               : QString();
}

// Two free loopback ports: one for HTTP and one for the server's own bind-address.
InfluxServer::InfluxServer(bool authentication) {
    httpPort_ = freeLoopbackPort();
    const quint16 rpcPort = freeLoopbackPort();
    const QString d = dir_.path();
    QFile config(d + QStringLiteral("/influxdb.conf"));
    config.open(QIODevice::WriteOnly);
    // All storage paths lie under the temporary folder, so a restart through start() finds the
    // same databases. max-row-limit 0 lifts the row limit so rows() sees whole result sets.
    config.write(
        QStringLiteral(
            "reporting-disabled = true\n"
            "bind-address = \"127.0.0.1:%1\"\n"
            "[meta]\n  dir = \"%2/meta\"\n"
            "[data]\n  dir = \"%2/data\"\n  wal-dir = \"%2/wal\"\n  query-log-enabled = false\n"
            "[http]\n  bind-address = \"127.0.0.1:%3\"\n  log-enabled = false\n  max-row-limit = "
            "0\n  auth-enabled = %4\n"
            "[logging]\n  level = \"warn\"\n"
            "[monitor]\n  store-enabled = false\n"
            "[continuous_queries]\n  enabled = false\n")
            .arg(rpcPort)
            .arg(d)
            .arg(httpPort_)
            .arg(authentication ? QStringLiteral("true") : QStringLiteral("false"))
            .toUtf8());
    config.close();
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Server output is appended to influxd.log across restarts, and log() reads that file.
    process_.setStandardOutputFile(d + QStringLiteral("/influxd.log"), QIODevice::Append);
}

InfluxServer::~InfluxServer() { stop(); }

// Restarting with the same config reuses the earlier data. The 120000 ms poll ends early if the
// process exits, and true requires it to still be running at the end.
bool InfluxServer::start() {
    process_.start(QStringLiteral("influxd"), {QStringLiteral("run"), QStringLiteral("-config"),
                                               dir_.path() + QStringLiteral("/influxdb.conf")});
    if (!process_.waitForStarted(30000)) return false;
    QNetworkAccessManager network;
    return QTest::qWaitFor(
               [&] {
                   if (process_.state() != QProcess::Running) return true;
                   QNetworkReply* reply =
                       network.get(QNetworkRequest(QUrl(url() + QStringLiteral("/ping"))));
                   QEventLoop loop;
                   QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
                   loop.exec();
                   const int status =
                       reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                   reply->deleteLater();
                   if (status == 204) return true;
                   // 100 ms between pings while the server is not ready yet.
                   QTest::qWait(100);
                   return false;
               },
               120000) &&
           process_.state() == QProcess::Running;
}

// Does nothing when no process runs. Otherwise it asks influxd to end and kills it after 30 s.
void InfluxServer::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(30000)) {
        process_.kill();
        process_.waitForFinished(30000);
    }
}

// `db` is sent only when a database is given, for commands such as CREATE DATABASE. epoch=ns makes
// every time a nanosecond integer. An unparsable body gives a discarded JSON value rather than an
// exception.
nlohmann::json InfluxServer::query(const QString& database, const QString& q) {
    QUrl u(url() + QStringLiteral("/query"));
    QUrlQuery items;
    if (!database.isEmpty()) items.addQueryItem(QStringLiteral("db"), database);
    if (!user_.isEmpty()) {
        items.addQueryItem(QStringLiteral("u"), user_);
        items.addQueryItem(QStringLiteral("p"), password_);
    }
    items.addQueryItem(QStringLiteral("q"), q);
    items.addQueryItem(QStringLiteral("epoch"), QStringLiteral("ns"));
    u.setQuery(items);
    return nlohmann::json::parse(post(u).toStdString(), nullptr, false);
}

// Reads only the first result's first series. Without a series it returns an empty array and
// leaves `columns` untouched.
nlohmann::json InfluxServer::rows(const QString& database, const QString& q,
                                  std::vector<std::string>* columns) {
    const nlohmann::json answer = query(database, q);
    const auto& result = answer.at("results").at(0);
    if (!result.contains("series")) return nlohmann::json::array();
    const auto& series = result.at("series").at(0);
    if (columns) *columns = series.at("columns").get<std::vector<std::string>>();
    return series.at("values");
}

// The last 4000 bytes of the server log, or an empty string if the log cannot be opened.
QString InfluxServer::log() const {
    QFile f(dir_.path() + QStringLiteral("/influxd.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(4000)) : QString();
}

}  // namespace tarvik::testing
