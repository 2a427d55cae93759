// Debian's influxd, started for a test on loopback ports with every folder in
// a temporary one, and the InfluxQL queries the tests ask it.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

namespace tarvik::testing {

class InfluxServer {
  public:
    // `authentication`: every request needs a user's credentials (the first
    // user, an admin, is made without them).
    explicit InfluxServer(bool authentication = false);
    ~InfluxServer();

    // Why no server can be run here (no influxd installed), or empty.
    static QString missing();

    // Starts it (again, on the same port and data) and waits until it answers.
    bool start();
    void stop();
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(httpPort_); }
    // The user query() asks as, on a server with authentication.
    void setCredentials(const QString& user, const QString& password) {
        user_ = user;
        password_ = password;
    }
    // POST /query: "CREATE DATABASE feeds" and the like; the answer's JSON.
    nlohmann::json query(const QString& database, const QString& q);
    // Rows of one series of a SELECT: each row a JSON array of the columns.
    nlohmann::json rows(const QString& database, const QString& q,
                        std::vector<std::string>* columns = nullptr);
    QString log() const;

  private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 httpPort_ = 0;
    QString user_;
    QString password_;
};

}  // namespace tarvik::testing
