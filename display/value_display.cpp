#include "value_display.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "channel_catalogue.h"
#include "status_bits.h"
#include "value_formatter.h"

namespace tarvik {
namespace {

constexpr int kUptimeChannel = 2;
constexpr int kStateChannel = 4;

void writeBox(QLineEdit* box, const QString& text) {
    // Unchanged texts are not written again: a frame change rewrites 106 boxes.
    if (box->text() != text) box->setText(text);
}

}  // namespace

void ShowFrame(const RecordStore& store, std::size_t n, Form1Widgets& w) {
    const QLocale locale;
    for (int c = 0; c < kChannelCount; ++c) {
        const ChannelSpec& spec = ChannelCatalogue::channel(c);
        const double v = store.valueAt(spec.group, n, c);
        if (const auto text = FormatValue(spec.style, v, locale)) {
            writeBox(w.Text1[static_cast<std::size_t>(c)], *text);
        }
        if (c == kUptimeChannel) {
            if (const auto text = FormatValue(DisplayStyle::Duration, v, locale)) {
                writeBox(w.Text1[kUptimeBox], *text);
            }
        }
    }

    w.Label5->setText(QString::fromLatin1(store.timestampAt(RecordGroup::Beacon, n)));

    const StatusBits bits =
        decodeStatusBits(stateByteOf(store.valueAt(RecordGroup::Beacon, n, kStateChannel)));
    w.Label10->setText(bits.modeText());
    for (int i = 0; i < kLampCount; ++i) {
        const LampColour colour = bits.colour(static_cast<Lamp>(i));
        setBackground(w.Shape[static_cast<std::size_t>(i)],
                      QColor(colour.red, colour.green, colour.blue));
    }
}

}  // namespace tarvik
