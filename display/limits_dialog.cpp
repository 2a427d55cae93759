/*
 * Reads and writes the text of a channel bound and runs the dialog that edits a channel's four
 * bounds. The constructor fills one line edit per bound from the given limits and connects each
 * edit to check, which reruns after every change. check relies on boundOfText to find a field that
 * is not a number and on limits() to test the order, then shows the problem and enables OK only
 * when there is none.
 */
#include "limits_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "channel_catalogue.h"

namespace tarvik {

// The outer empty result means unreadable text; an engaged outer holding nothing means no bound.
// So "  " gives no bound and "abc" gives nothing at all.
std::optional<std::optional<double>> boundOfText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::optional<double>{};
    bool ok = false;
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok) value = QLocale::c().toDouble(trimmed, &ok);
    // A text that parses to infinity or NaN is refused like any other non-number.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return std::optional<double>{value};
}

QString textOfBound(const std::optional<double>& bound) {
    if (!bound) return {};
    // Seventeen significant digits keep every double exactly; the group separator is dropped, so
    // 12345.5 shows without one.
    return QLocale().toString(*bound, 'g', 17).remove(QLocale().groupSeparator());
}

LimitsDialog::LimitsDialog(int channel, const ChannelLimits& limits, QWidget* parent)
    : QDialog(parent) {
    const ChannelSpec& row = ChannelCatalogue::channel(channel);
    const QString name = QString::fromUtf8(channelDisplayName(channel));
    const QString unit =
        QString::fromLatin1(row.unit.data(), static_cast<qsizetype>(row.unit.size()));
    setWindowTitle(QStringLiteral("Limits of %1").arg(name));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(
        QStringLiteral("%1%2: a value beyond a bound colours its box; a value equal to it is "
                       "inside. Leave a bound empty for none.")
            .arg(name, unit.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(unit)),
        this);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    auto* form = new QFormLayout;
    // These four arrays share one order, red low to red high, which limits() keeps when it builds
    // the ChannelLimits.
    const std::array<std::optional<double>, 4> bounds{limits.redLow, limits.yellowLow,
                                                      limits.yellowHigh, limits.redHigh};
    const std::array<QString, 4> captions{
        QStringLiteral("Red below:"), QStringLiteral("Yellow below:"),
        QStringLiteral("Yellow above:"), QStringLiteral("Red above:")};
    const std::array<const char*, 4> names{"redLow", "yellowLow", "yellowHigh", "redHigh"};
    for (std::size_t i = 0; i < 4; ++i) {
        fields_[i] = new QLineEdit(textOfBound(bounds[i]), this);
        fields_[i]->setObjectName(QString::fromLatin1(names[i]));
        form->addRow(captions[i], fields_[i]);
        connect(fields_[i], &QLineEdit::textChanged, this, &LimitsDialog::check);
    }
    layout->addLayout(form);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("limitsProblem"));
    layout->addWidget(problem_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons_);
    // Run once at the start so the problem label and OK match the starting texts.
    check();
}

std::optional<ChannelLimits> LimitsDialog::limits() const {
    std::array<std::optional<double>, 4> bounds;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto bound = boundOfText(fields_[i]->text());
        // One unreadable field makes the whole result nothing.
        if (!bound) return std::nullopt;
        bounds[i] = *bound;
    }
    // Each bound present must not lie below one present before it.
    std::optional<double> highest;
    for (const auto& b : bounds) {
        if (!b) continue;
        // Empty bounds are skipped and equal ones pass: red low 0, yellow high 5 and red high 3
        // fail, since 3 lies below 5.
        if (highest && *b < *highest) return std::nullopt;
        highest = b;
    }
    return ChannelLimits{bounds[0], bounds[1], bounds[2], bounds[3]};
}

QString LimitsDialog::problem() const { return problem_->text(); }

void LimitsDialog::check() {
    QString problem;
    for (QLineEdit* field : fields_) {
        if (!boundOfText(field->text())) {
            // Only the first unreadable field is named.
            problem = QStringLiteral("\"%1\" is not a number").arg(field->text().trimmed());
            break;
        }
    }
    // The order message is given only once every field parses, since limits() also fails on an
    // unreadable field.
    if (problem.isEmpty() && !limits()) {
        problem = QStringLiteral("The bounds must rise from red below to red above");
    }
    problem_->setText(problem);
    problem_->setVisible(!problem.isEmpty());
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

}  // namespace tarvik
