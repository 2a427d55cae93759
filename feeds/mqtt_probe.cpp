#include "mqtt_probe.h"

#include <mosquitto.h>

#include <QMetaObject>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace tarvik {
namespace {

constexpr int kKeepAliveSeconds = 30;

// The library's setup is counted and not guarded: done once, on the thread
// that starts probes (as the publisher's is), and never undone.
void setUpLibrary() {
    static const int done = mosquitto_lib_init();
    (void)done;
}

std::string noAnswer(std::chrono::milliseconds most) {
    return "no answer within " + std::to_string((most.count() + 999) / 1000) + " s";
}

// "Connection Refused: not authorised." -> "not authorised"
std::string refusalReason(int rc) {
    std::string text = mosquitto_connack_string(rc);
    const std::string lead = "Connection Refused: ";
    if (text.rfind(lead, 0) == 0) text.erase(0, lead.size());
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

struct Outcome {
    bool answered = false;
    int rc = 0;
};

}  // namespace

MqttProbeAnswer probeMqttBroker(const MqttSettings& settings, std::chrono::milliseconds most) {
    setUpLibrary();
    Outcome outcome;
    mosquitto* mosq = mosquitto_new(nullptr, true, &outcome);
    if (mosq == nullptr) return {false, "cannot create an MQTT client"};
    const auto fail = [&](std::string text) {
        mosquitto_destroy(mosq);
        return MqttProbeAnswer{false, std::move(text)};
    };
    mosquitto_connect_callback_set(mosq, [](mosquitto*, void* self, int rc) {
        auto* o = static_cast<Outcome*>(self);
        o->answered = true;
        o->rc = rc;
    });
    int rc = MOSQ_ERR_SUCCESS;
    if (!settings.user.empty()) {
        rc = mosquitto_username_pw_set(mosq, settings.user.c_str(),
                                       settings.password.empty() ? nullptr
                                                                 : settings.password.c_str());
        if (rc != MOSQ_ERR_SUCCESS) return fail(mosquitto_strerror(rc));
    }
    if (settings.tls) {
        mosquitto_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        rc = mosquitto_tls_set(mosq, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) return fail(std::string("TLS: ") + mosquitto_strerror(rc));
    }
    errno = 0;
    rc = mosquitto_connect(mosq, settings.host.c_str(), settings.port, kKeepAliveSeconds);
    const int error = errno;
    if (rc == MOSQ_ERR_ERRNO && error == ECONNREFUSED) return fail("connection refused");
    if (rc == MOSQ_ERR_EAI) return fail("host " + settings.host + " not found");
    if (rc == MOSQ_ERR_ERRNO) return fail(std::strerror(error));
    if (rc == MOSQ_ERR_TLS) return fail("TLS: the secure connection failed");
    if (rc != MOSQ_ERR_SUCCESS) return fail(mosquitto_strerror(rc));
    const auto until = std::chrono::steady_clock::now() + most;
    while (!outcome.answered && std::chrono::steady_clock::now() < until) {
        rc = mosquitto_loop(mosq, 100, 1);
        if (rc != MOSQ_ERR_SUCCESS && !outcome.answered) {
            return fail(rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN
                            ? "the broker closed the connection without an answer"
                            : mosquitto_strerror(rc));
        }
    }
    if (!outcome.answered) return fail(noAnswer(most));
    if (outcome.rc != 0)
        return fail("the broker refused the connection: " + refusalReason(outcome.rc));
    mosquitto_disconnect(mosq);
    mosquitto_loop(mosq, 100, 1);  // sends the disconnection
    mosquitto_destroy(mosq);
    return {true, "broker accepted the connection"};
}

// What the probe's thread and the probe share: the probe may go first.
struct MqttProbe::Shared {
    std::mutex mutex;
    MqttProbe* probe = nullptr;  // null once the probe is gone
};

MqttProbe::MqttProbe(QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()), deadline_(new QTimer(this)) {
    shared_->probe = this;
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] {
        finish(run_, false, QString::fromStdString(noAnswer(timeout_)));
    });
}

MqttProbe::~MqttProbe() {
    std::lock_guard lock(shared_->mutex);
    shared_->probe = nullptr;
}

void MqttProbe::start(const MqttSettings& settings, std::chrono::milliseconds timeout) {
    setUpLibrary();
    const unsigned run = ++run_;
    timeout_ = timeout;
    deadline_->start(timeout);
    // Detached: a lookup or a connection cannot be interrupted, and the
    // window must not wait for it; the thread ends within its own deadline.
    std::thread([shared = shared_, settings, timeout, run] {
        const MqttProbeAnswer answer = probeMqttBroker(settings, timeout);
        // Posted under the lock: the probe cannot go meanwhile, and its
        // going drops what was posted to it.
        std::lock_guard lock(shared->mutex);
        if (shared->probe == nullptr) return;
        MqttProbe* probe = shared->probe;
        QMetaObject::invokeMethod(
            probe,
            [probe, run, answer] {
                probe->finish(run, answer.ok, QString::fromStdString(answer.text));
            },
            Qt::QueuedConnection);
    }).detach();
}

void MqttProbe::finish(unsigned run, bool ok, const QString& text) {
    if (run != run_) return;  // an abandoned probe, or one already answered
    ++run_;
    deadline_->stop();
    emit answered(ok, text);
}

}  // namespace tarvik
