/*
 * Edits a sparse map from cell number to value through a fixed set of label and editor pairs that
 * are reused for each page. The page number decides which cell a slot stands for, both when
 * showPage fills the editors and when commitCell reads one back, so an edit has to be committed
 * before the page changes. setCells takes a map in without notifying the owner; only commitCell
 * sends one out. A commit of zero removes the key, and a missing key reads as zero.
 */
#include "connections/MemoryGrid.h"

#include "core/Localization.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace studio {

namespace {

QString cellText(double value)
{
    return QString::number(value, 'g', 15);
}

} // namespace

MemoryGrid::MemoryGrid(std::function<void(const QJsonObject &)> onChanged, QWidget *parent)
    : QWidget(parent)
    , onChanged(std::move(onChanged))
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    previousButton = new QPushButton(QStringLiteral("←"), this);
    previousButton->setToolTip(Localization::tr("Предыдущие ячейки"));
    rangeLabel = new QLabel(this);
    rangeLabel->setAlignment(Qt::AlignCenter);
    nextButton = new QPushButton(QStringLiteral("→"), this);
    nextButton->setToolTip(Localization::tr("Следующие ячейки"));
    top->addWidget(previousButton, 0);
    top->addWidget(rangeLabel, 1);
    top->addWidget(nextButton, 0);
    layout->addLayout(top);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget(scroll);
    auto *grid = new QGridLayout(inner);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(5);
    for (int i = 0; i < SlotsPerPage; ++i) {
        labels[i] = new QLabel(inner);
        // Four pairs share a row, each taking two columns: slot 5 has its label at row 1, column 2
        // and its editor in column 3.
        grid->addWidget(labels[i], i / 4, (i % 4) * 2, Qt::AlignRight);
        editors[i] = new QLineEdit(inner);
        editors[i]->setMinimumWidth(36);
        editors[i]->setMaximumWidth(115);
        editors[i]->setAlignment(Qt::AlignRight);
        grid->addWidget(editors[i], i / 4, (i % 4) * 2 + 1);
        connect(editors[i], &QLineEdit::editingFinished, this, [this, i] { commitCell(i); });
    }
    grid->setRowStretch(16, 1);
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);

    connect(previousButton, &QPushButton::clicked, this, [this] {
        --page;
        showPage();
    });
    connect(nextButton, &QPushButton::clicked, this, [this] {
        ++page;
        showPage();
    });
    showPage();
}

MemoryGrid::~MemoryGrid()
{
    // An editor that loses the focus while the widgets go emits
    // editingFinished; by then there is no grid left to take it.
    for (QLineEdit *editor : editors)
        editor->disconnect(this);
}

void MemoryGrid::setCells(const QJsonObject &map)
{
    // An equal map must not reach showPage, which would overwrite text still being typed.
    if (map == cells)
        return;
    cells = map;
    showPage();
}

double MemoryGrid::valueOf(int cell) const
{
    return cells.value(QString::number(cell)).toDouble(0);
}

void MemoryGrid::showPage()
{
    page = qBound(0, page, 2);
    const int first = page * SlotsPerPage + 1;
    // The last page is cut short: page 2 starts at 129 and ends at 156 instead of 192, and its
    // slots 28 to 63 are hidden.
    const int last = std::min(first + SlotsPerPage - 1, CellCount);
    rangeLabel->setText(QStringLiteral("%1–%2 / %3").arg(first).arg(last).arg(CellCount));
    previousButton->setEnabled(page > 0);
    // A further page exists while first + 64 stays within 156, hence 92: page 1 starts at 65 and
    // allows it, page 2 at 129 does not.
    nextButton->setEnabled(first <= 92);
    for (int i = 0; i < SlotsPerPage; ++i) {
        const int n = first + i;
        const bool shown = n <= CellCount;
        labels[i]->setVisible(shown);
        editors[i]->setVisible(shown);
        labels[i]->setText(QString::number(n));
        editors[i]->setAccessibleName(Localization::tr("Ячейка %1").arg(n));
        editors[i]->setText(cellText(valueOf(n)));
    }
}

void MemoryGrid::commitCell(int slot)
{
    const int n = page * SlotsPerPage + slot + 1;
    if (n > CellCount)
        return;
    const double old = valueOf(n);
    QString text = editors[slot]->text().trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok); // QString::toDouble reads "." as the point
    // Empty text fails to parse, so emptying an editor restores the old value; unsetting the cell
    // takes a typed 0.
    if (!ok || !std::isfinite(value) || std::abs(value) > MaxMagnitude) {
        editors[slot]->setText(cellText(old));
        return;
    }
    // editingFinished also comes when the focus leaves, so an equal value must not count as an
    // edit.
    if (value == old)
        return;
    const QString key = QString::number(n);
    if (value != 0)
        cells.insert(key, value);
    else
        cells.remove(key);
    if (onChanged)
        onChanged(cells);
}

} // namespace studio
