// SPDX-License-Identifier: MIT
#include "match_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "desk.h"
#include "verdicts.h"

namespace {

// Takes the desk through three levels and turns the slider positions at each into points of the
// screens' curves. The constructor gives each settable screen after the first a slider and shows
// the first level; Next stores the positions, then shows the following level or hands all points
// to the desk and accepts. Moving a slider previews that one screen at once. Accepting and
// cancelling both end in done, which sets the desk back to the level read at construction.
const char* const levelNames[] = {"low", "middle", "high"};

QString Latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

}  // namespace

MatchDialog::MatchDialog(Desk* desk, QStyle* sliderStyle, QWidget* parent)
    : QDialog(parent), desk(desk), before(desk->Level())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Match the screens");
    auto layout = new QVBoxLayout(this);
    title = new QLabel(this);
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    text = new QLabel(this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto sliders = new QGridLayout();
    const SCREENS* screens = desk->Screens();
    bool reference = true;
    QString referenceName;
    // With no screens known the loop runs over an empty vector. It walks a temporary, so whatever
    // outlives it, such as the identity in the slider's lambda, is copied.
    for (const SCREEN& screen : screens ? screens->items : std::vector<SCREEN>()) {
        if (!IsSettable(screen))
            continue;
        QString name = Latin1(Narrow(screen.name));
        // The first screen is the one the others are matched to: it stays on its curve.
        if (std::exchange(reference, false)) {
            referenceName = name + (screen.connector.empty() ? "" : " (" + Latin1(screen.connector) + ")");
            continue;
        }
        // Counted before this screen is added, so the grid rows run 0, 1, 2 without gaps for the
        // reference or for screens that cannot be set.
        int row = int(matched.size());
        auto label = new QLabel(name, this);
        label->setTextFormat(Qt::PlainText);
        sliders->addWidget(label, row, 0);
        auto slider = new QSlider(Qt::Horizontal, this);
        slider->setStyle(sliderStyle);
        slider->setRange(0, 100);
        slider->setPageStep(5);
        slider->setAccessibleName(name);
        slider->setMinimumWidth(240);
        label->setBuddy(slider);
        sliders->addWidget(slider, row, 1);
        auto value = new QLabel(this);
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance("100 %"));
        sliders->addWidget(value, row, 2);
        std::string identity = screen.identity;
        connect(slider, &QSlider::valueChanged, this, [this, identity, value](int percent) {
            value->setText(QString("%1 %").arg(percent));
            this->desk->PreviewScreen(identity, percent);
        });
        matched.push_back(MATCHED{identity, screen.name, slider, value, {}});
    }
    setProperty("reference", referenceName);
    layout->addLayout(sliders);
    auto buttons = new QDialogButtonBox(this);
    // The box's accepted signal is left unconnected: a click must run Next, which closes the
    // dialog only after the last level.
    next = buttons->addButton("&Next", QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(next, &QPushButton::clicked, this, &MatchDialog::Next);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    ShowStep();
}

// The desk at the step's level, every screen along its curve; each slider where its screen is.
void MatchDialog::ShowStep()
{
    int level = levels[step];
    title->setText(QString("Level %1 of 3: the desk at %2 % (%3)").arg(step + 1).arg(level).arg(levelNames[step]));
    text->setText(QString("%1 is the reference. Move each other screen's slider until it looks as bright as %1.")
                      .arg(property("reference").toString()));
    next->setText(step + 1 < std::size(levels) ? "&Next" : "&Finish");
    desk->Choose(level);
    for (MATCHED& screen : matched) {
        // Unblocked, setValue would run the valueChanged lambda and preview a screen the desk has
        // just set. The lambda also writes the percentage, so that is done by hand below.
        QSignalBlocker quiet(screen.slider);  // the desk's level sets them
        screen.slider->setValue(desk->CurvePercent(screen.identity, level));
        screen.value->setText(QString("%1 %").arg(screen.slider->value()));
    }
}

void MatchDialog::Next()
{
    // A slider left untouched counts as an answer too: its screen's present curve value.
    for (MATCHED& screen : matched)
        screen.answers.push_back(screen.slider->value());
    // Steps 0 and 1 lead on to 1 and 2; at 3 there is no level left, and ShowStep must not index
    // levels again.
    if (++step < std::size(levels)) {
        ShowStep();
        return;
    }
    std::vector<std::tuple<std::string, std::string, int, int>> points;
    // Each Next added one answer per screen, so answer i belongs to levels[i]: two matched screens
    // give six points.
    for (const MATCHED& screen : matched)
        for (size_t i = 0; i < screen.answers.size(); i++)
            points.emplace_back(screen.identity, screen.name, levels[i], screen.answers[i]);
    // Recorded before accept, because accept runs done, which sets the old level along the new
    // curves.
    desk->RecordPoints(points);
    accept();
}

// Finished or cancelled, the desk goes back to where it was, along the curves as they are now.
void MatchDialog::done(int result)
{
    // The flag lets only the first call restore the level; where the desk had none at the start,
    // nothing is restored.
    if (!std::exchange(ended, true) && before)
        desk->Choose(*before);
    QDialog::done(result);
}
