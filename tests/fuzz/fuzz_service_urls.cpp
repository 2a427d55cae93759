// Any text as an MQTT broker's URL and as an InfluxDB address with its
// database, organisation and bucket. An accepted broker URL names a host and
// a port the way it was written; a write address is http(s) and its query
// gives the database server the very names it was given, decoded as a server
// decodes a query.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "influx_sender.h"
#include "mqtt_publisher.h"

namespace {

// application/x-www-form-urlencoded: '+' is a blank, %XX a byte.
QString formDecoded(const QByteArray& text) {
    QByteArray bytes = text;
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

QString queryValue(const QByteArray& query, const QByteArray& key) {
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (formDecoded(pair.left(equals < 0 ? pair.size() : equals)) == QString::fromLatin1(key))
            return equals < 0 ? QString() : formDecoded(pair.mid(equals + 1));
    }
    return QStringLiteral("<none>");
}

void checkMqtt(std::string_view url) {
    tarvik::MqttSettings settings;
    if (!tarvik::parseMqttUrl(url, settings)) return;
    if (settings.host.empty() || settings.host.find('/') != std::string::npos) __builtin_trap();
    if (settings.port < 1 || settings.port > 65535) __builtin_trap();
    if (settings.tls != (url.rfind("mqtts://", 0) == 0)) __builtin_trap();
    // Written again in its plain form, it reads as the same broker.
    const bool v6 = settings.host.find(':') != std::string::npos;
    const std::string again = std::string(settings.tls ? "mqtts://" : "mqtt://") +
                              (v6 ? "[" + settings.host + "]" : settings.host) + ":" +
                              std::to_string(settings.port);
    tarvik::MqttSettings reread;
    if (!tarvik::parseMqttUrl(again, reread) || reread.host != settings.host ||
        reread.port != settings.port || reread.tls != settings.tls) {
        __builtin_trap();
    }
}

void checkInflux(const QList<QByteArray>& parts) {
    const tarvik::InfluxTarget target{
        QString::fromUtf8(parts.value(0)), QString::fromUtf8(parts.value(1)),
        QString::fromUtf8(parts.value(2)), QString::fromUtf8(parts.value(3))};
    const QString address = tarvik::influxWriteUrl(target);
    if (address.isEmpty()) return;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        __builtin_trap();
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    if (queryValue(query, "precision") != QLatin1String("ns")) __builtin_trap();
    if (!target.bucket.isEmpty()) {
        if (!url.path().endsWith(QLatin1String("/api/v2/write"))) __builtin_trap();
        if (queryValue(query, "org") != target.organisation) __builtin_trap();
        if (queryValue(query, "bucket") != target.bucket) __builtin_trap();
    } else {
        if (target.database.isEmpty() || !url.path().endsWith(QLatin1String("/write")))
            __builtin_trap();
        if (queryValue(query, "db") != target.database) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkMqtt(std::string_view(bytes.constData(), size));
    // Address, database, organisation and bucket, one a line.
    checkInflux(bytes.split('\n'));
    return 0;
}
