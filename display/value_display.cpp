#include "value_display.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "channel_catalogue.h"
#include "frame_texts.h"
#include "status_bits.h"

namespace tarvik {
namespace {

constexpr int kStateChannel = 4;

}  // namespace

void ShowFrame(const RecordStore& store, std::size_t n, Form1Widgets& w) {
    BoxTexts texts;
    showFrameTexts(store, n, texts);
    for (std::size_t box = 0; box < texts.size(); ++box) {
        // Unchanged texts are not written again: a frame change touches 106 boxes.
        if (w.Text1[box]->text() != texts[box]) w.Text1[box]->setText(texts[box]);
    }

    // The boxes keep the texts above (what the snapshot writes), but a group
    // without a record at this position is drawn greyed: its zeros were not read.
    const auto present = [&](RecordGroup group) { return n >= 1 && n <= store.count(group); };
    const bool beaconHere = present(RecordGroup::Beacon);
    for (int c = 0; c < kChannelCount; ++c) {
        w.Text1[static_cast<std::size_t>(c)]->setMissing(!present(ChannelCatalogue::groupOf(c)));
    }
    w.Text1[kDurationBox]->setMissing(!beaconHere);

    w.Label5->setText(QString::fromLatin1(store.timestampAt(RecordGroup::Beacon, n)));

    // Without a beacon there is no state byte: the lamps go grey and the mode
    // text empty rather than reading an all-zero byte as "SAFE Mode".
    if (!beaconHere) {
        w.Label10->clear();
        for (QFrame* lamp : w.Shape) {
            setBackground(lamp, QColor(kLampGrey.red, kLampGrey.green, kLampGrey.blue));
        }
        return;
    }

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
