// The Receive menu's "From audio…" dialog: the source (a sound card by its
// description, UDP audio, a recording), its level before reception starts,
// the modem and the station.
#pragma once

#include <QString>
#include <optional>
#include <utility>

#include "audio_settings.h"

class QWidget;

namespace tarvik {

std::optional<std::pair<AudioSettings, QString>> askAudio(QWidget* parent, const AudioSettings& last,
                                                         const QString& lastStation);

}  // namespace tarvik
