// A loopback TCP port free at the moment of asking, for a server a test starts.
#pragma once

#include <QHostAddress>
#include <QTcpServer>

namespace tarvik::testing {

inline quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace tarvik::testing
