#include "value_display.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "frame_texts.h"
#include "status_bits.h"

namespace tarvik {
namespace {

constexpr int kStateChannel = 4;

}  // namespace

void ShowFrame(const RecordStore& store, std::size_t n, Form1Widgets& w) {
    // The boxes' present texts go in, so a style without text leaves a box as it was.
    BoxTexts texts;
    for (std::size_t box = 0; box < texts.size(); ++box) texts[box] = w.Text1[box]->text();
    showFrameTexts(store, n, texts);
    for (std::size_t box = 0; box < texts.size(); ++box) {
        // Unchanged texts are not written again: a frame change touches 106 boxes.
        if (w.Text1[box]->text() != texts[box]) w.Text1[box]->setText(texts[box]);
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
