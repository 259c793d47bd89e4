// The catalogue card list of the circuit page: one card per placeable
// component kind, dragged onto the circuit view as
// "application/x-kelvaris-circuit-component" with the type in UTF-8.
#pragma once

#include "arduino/components/ComponentDefinition.h"

#include <QIcon>
#include <QListWidget>

#include <functional>

namespace studio::arduino {

class ComponentCards : public QListWidget
{
public:
    explicit ComponentCards(QWidget *parent = nullptr);
    ~ComponentCards() override;

    // Run after every drag the list started (dropped or cancelled).
    std::function<void()> dragFinished;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};

// The card picture: the appearance image fitted into 104 x 76, or the part
// painted from its defaults when it has none.
QIcon componentCardIcon(const ComponentDefinition &definition, bool lightTheme);

// The board a catalogue record stands for ("arduino:avr:<board>..." in its
// default "fqbn"); empty for every other record.
QString boardIdFromFqbn(const ComponentDefinition &definition);

// The installer component of a board id: Nano for "nano" and "nano-old",
// Mega for "mega", Uno for every other id.
unsigned boardInstallerComponent(const QString &board);

// Refills the cards from the catalogue: available and listed records of the
// category (empty: all) whose texts contain the search, ignoring case. A
// board for which boardAvailable says false gets a disabled card with the
// installer hint. The current card survives when its type is still listed.
void fillComponentCards(ComponentCards *cards, const QString &search, const QString &category, bool lightTheme,
                        const std::function<bool(const QString &board)> &boardAvailable);

} // namespace studio::arduino
