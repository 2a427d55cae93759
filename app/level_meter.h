// How an input's level shows on a meter, the same in the audio dialog before
// reception and beside the running reception's state: the soundmodem's scale
// and its verdict in words.
#pragma once

class QProgressBar;

namespace tarvik {

// `level` on the soundmodem's scale, -1 for none ("no level").
void showLevelOn(QProgressBar& meter, int level);

}  // namespace tarvik
