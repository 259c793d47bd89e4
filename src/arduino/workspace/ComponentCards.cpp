/*
 * Builds the list of draggable component cards and turns a dragged card into mime data.
 * fillComponentCards rebuilds the list from the catalogue and stores each component type under
 * Qt::UserRole; startDrag reads the same role back, so the two must agree on it. Pictures come
 * from componentCardIcon, and the two board helpers pick the id to check for availability and the
 * hint for a disabled card.
 */
#include "arduino/workspace/ComponentCards.h"

#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentPainter.h"
#include "arduino/workspace/DiagramView.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "arduino/components/ArduinoBoard.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace studio::arduino {

ComponentCards::ComponentCards(QWidget *parent)
    : QListWidget(parent)
{
    setDragEnabled(true);
    setDragDropMode(DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setSelectionMode(SingleSelection);
}

ComponentCards::~ComponentCards() = default;

void ComponentCards::startDrag(Qt::DropActions)
{
    QListWidgetItem *card = currentItem();
    if (!card)
        return;
    const QString type = card->data(Qt::UserRole).toString();
    if (type.isEmpty())
        return;
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kComponentMimeType), type.toUtf8());
    // exec() runs its own event loop, in which the list can be destroyed. The drag is a child of
    // the list and would go with it, so both are held by QPointer and tested afterwards.
    QPointer<ComponentCards> self(this);
    QPointer<QDrag> drag(new QDrag(this));
    drag->setMimeData(mime);
    // Without a pixmap Qt shows a drag picture of its own; one transparent pixel leaves just the
    // cursor.
    QPixmap invisible(1, 1);
    invisible.fill(Qt::transparent);
    drag->setPixmap(invisible);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    if (self && self->dragFinished)
        self->dragFinished();
    if (drag)
        drag->deleteLater();
}

QIcon componentCardIcon(const ComponentDefinition &definition, bool lightTheme)
{
    const QImage image = componentImage(definition.type);
    QPixmap pixmap;
    // The aspect ratio is kept, so a 208 x 76 image becomes 104 x 38.
    if (!image.isNull())
        pixmap = QPixmap::fromImage(image.scaled(104, 76, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    if (pixmap.isNull()) {
        pixmap = QPixmap(104, 76);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF r = componentBounds(definition.type);
        // Written as negations so that NaN sizes are caught too. The bounds are then gathered from
        // the pins, each counted as a 1 x 1 square so that a single pin still has an area.
        if (!(r.width() > 0) || !(r.height() > 0)) {
            r = QRectF();
            for (const PinDefinition &pin : definition.pins) {
                const QRectF square(pin.offset, QSizeF(1, 1));
                r = r.isNull() ? square : r.united(square);
            }
        }
        // The margin also keeps the divisors below from being zero: with no pins the empty
        // rectangle becomes 16 x 20, and the scale is min(6.25, 3.5) = 3.5.
        r.adjust(-8, -10, 8, 10);
        const double s = std::min(100 / r.width(), 70 / r.height());
        // Coordinates pass through these in reverse: the part's centre moves to the origin, is
        // scaled, then lands in the middle of the picture.
        painter.translate(52, 38);
        painter.scale(s, s);
        painter.translate(-r.center());
        paintComponent(&painter, &definition, definition.defaults, lightTheme, 0);
    }
    return QIcon(pixmap);
}

QString boardIdFromFqbn(const ComponentDefinition &definition)
{
    const QString fqbn = definition.defaults.value(QLatin1String("fqbn")).toString();
    if (!fqbn.startsWith(QLatin1String("arduino:avr:")))
        return {};
    // "arduino:avr:nano:cpu=x" gives "nano".
    return fqbn.section(QLatin1Char(':'), 2, 2);
}

unsigned boardInstallerComponent(const QString &board)
{
    return arduinoBoardTraits(arduinoBoardOf(board).value_or(ArduinoBoard::Uno)).installerComponent;
}

void fillComponentCards(ComponentCards *cards, const QString &search, const QString &category, bool lightTheme,
                        const std::function<bool(const QString &board)> &boardAvailable)
{
    // Copied before clear(), which deletes the items.
    const QString remembered = cards->currentItem() ? cards->currentItem()->data(Qt::UserRole).toString() : QString();
    cards->clear();
    QListWidgetItem *current = nullptr;
    for (const ComponentDefinition &definition : componentCatalog()) {
        if (!definition.available || !definition.listed)
            continue;
        if (!category.isEmpty() && category != definition.category)
            continue;
        const QString text = Localization::translate(definition.title);
        const QString translatedCategory = Localization::translate(definition.category);
        if (!search.isEmpty()) {
            const QStringList haystack = {text, definition.title, definition.type, translatedCategory,
                                          definition.category};
            if (std::none_of(haystack.begin(), haystack.end(),
                             [&](const QString &s) { return s.contains(search, Qt::CaseInsensitive); }))
                continue;
        }
        // Passing the list as parent appends the card and hands it over to the list.
        auto *card = new QListWidgetItem(componentCardIcon(definition, lightTheme), text, cards);
        card->setData(Qt::UserRole, definition.type);
        card->setToolTip(text + QLatin1Char('\n') + Localization::translate(definition.note));
        card->setTextAlignment(Qt::AlignHCenter);
        card->setSizeHint(QSize(116, 116));
        const QString board = boardIdFromFqbn(definition);
        // With no boardAvailable callback every board stays enabled.
        if (!board.isEmpty() && boardAvailable && !boardAvailable(board)) {
            card->setFlags(card->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsDragEnabled));
            card->setToolTip(componentInstallHint(boardInstallerComponent(board)));
        }
        if (!remembered.isEmpty() && definition.type == remembered)
            current = card;
    }
    if (current)
        cards->setCurrentItem(current);
}

} // namespace studio::arduino
