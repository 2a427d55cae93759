// "Limits…": the yellow and red bounds below and above of one channel, each
// of them left empty when the channel has none.
#pragma once

#include <QDialog>
#include <array>
#include <optional>

#include "channel_limits.h"

class QLabel;
class QLineEdit;
class QDialogButtonBox;

namespace tarvik {

class LimitsDialog : public QDialog {
    Q_OBJECT
  public:
    LimitsDialog(int channel, const ChannelLimits& limits, QWidget* parent = nullptr);

    // The bounds as typed: nothing while a field holds no number or the
    // bounds are out of order (red below yellow below yellow above red above).
    std::optional<ChannelLimits> limits() const;
    // Red low, yellow low, yellow high, red high.
    QLineEdit* field(int bound) const { return fields_[static_cast<std::size_t>(bound)]; }
    // Why OK is refused; empty when it is not.
    QString problem() const;

  private:
    void check();

    std::array<QLineEdit*, 4> fields_{};
    QLabel* problem_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

// A bound typed in the user's form of numbers or in the C form ("-10,5" or
// "-10.5" under a German locale); an empty text is no bound.
std::optional<std::optional<double>> boundOfText(const QString& text);
// The text of a bound in the user's form of numbers; empty for none.
QString textOfBound(const std::optional<double>& bound);

}  // namespace tarvik
