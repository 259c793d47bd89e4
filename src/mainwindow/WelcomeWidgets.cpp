/*
 * Sizes and paints the home page's parts from the dimensions each resize brings. The scroll area
 * passes its viewport size to a callback, while the header, card buttons, card grid and path label
 * rework their own contents in resizeEvent. The measuring methods of the header and the grid take
 * a width as argument, so a caller can work out heights before the widget has that width, and
 * resizeEvent decides by the same tests. Custom painting adds decoration only, and leaves it out
 * where there is no room.
 */
#include "mainwindow/WelcomeWidgets.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QScrollBar>

namespace studio {

// Calls the handler at once as well as on later resizes, so whatever it uses must be ready before
// this call. An empty function ends the notifications.
void WelcomeScrollArea::setViewportSizeHandler(std::function<void(QSize)> handler)
{
    viewportSizeHandler = std::move(handler);
    if (viewportSizeHandler)
        viewportSizeHandler(maximumViewportSize());
}

void WelcomeScrollArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // maximumViewportSize() is the viewport as if the scroll bars were hidden, so a handler that
    // resizes the content is not fed a new size when a bar appears or goes.
    if (viewportSizeHandler)
        viewportSizeHandler(maximumViewportSize());
}

WelcomeSurface::WelcomeSurface(bool light)
{
    const QString suffix = light ? QStringLiteral("light") : QStringLiteral("dark");
    leftPattern = QPixmap(QStringLiteral(":/home/side-pattern/left-%1.svg").arg(suffix));
    rightPattern = QPixmap(QStringLiteral(":/home/side-pattern/right-%1.svg").arg(suffix));
}

void WelcomeSurface::setContent(QWidget *widget)
{
    content = widget;
}

void WelcomeSurface::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!content)
        return;
    // mapTo needs this surface to be an ancestor of content.
    const int left = content->mapTo(this, QPoint(0, 0)).x();
    const int right = left + content->width();
    QPainter p(this);
    // Each side is judged alone and needs more than 11 spare pixels: a pattern 200 wide is drawn
    // once left reaches 212.
    if (!leftPattern.isNull() && leftPattern.width() + 11 < left)
        p.drawPixmap(0, 0, leftPattern);
    if (!rightPattern.isNull() && rightPattern.width() + 11 < width() - right)
        p.drawPixmap(width() - rightPattern.width(), 0, rightPattern);
}

WelcomeHeader::WelcomeHeader(QWidget *leadingWidget, QWidget *trailingWidget)
    : leading(leadingWidget)
    , trailing(trailingWidget)
    , layout(new QBoxLayout(QBoxLayout::TopToBottom, this))
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(leading, 0);
    layout->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignTop);
}

// Compares minimum widths, not preferred ones: 300 and 200 with the spacing of 14 fit from 514 on.
bool WelcomeHeader::fitsSideBySide(int width) const
{
    return width >= leading->minimumSizeHint().width() + trailing->minimumSizeHint().width() + layout->spacing();
}

int WelcomeHeader::preferredHeight(int width) const
{
    const int h1 = leading->sizeHint().height();
    const int h2 = trailing->sizeHint().height();
    return fitsSideBySide(width) ? std::max(h1, h2) : h1 + h2 + layout->spacing();
}

// Reports the wider part instead of the sum, so a parent layout can shrink the header below its
// side-by-side width and let it fold.
QSize WelcomeHeader::minimumSizeHint() const
{
    return QSize(std::max(leading->minimumSizeHint().width(), trailing->minimumSizeHint().width()),
                 layout->minimumSize().height());
}

void WelcomeHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (fitsSideBySide(event->size().width())) {
        layout->setDirection(QBoxLayout::LeftToRight);
        // The leading part takes the spare width, which pushes the trailing part to the right
        // edge.
        layout->setStretch(0, 1);
    } else {
        layout->setDirection(QBoxLayout::TopToBottom);
        layout->setStretch(0, 0);
    }
}

WelcomeArtworkButton::WelcomeArtworkButton(const QString &artworkKey, const QColor &accentColour, bool light)
    : artwork(artworkKey.isEmpty()
                  ? QPixmap()
                  : QPixmap(QStringLiteral(":/home/card-layers-2x/") + artworkKey + QStringLiteral(".png")))
    , accent(accentColour)
    , lightTheme(light)
{}

void WelcomeArtworkButton::setParts(QWidget *block, QLabel *title, QLabel *detail, QLabel *iconWidget,
                                    const QIcon &cardIcon)
{
    textBlock = block;
    titleLabel = title;
    detailLabel = detail;
    iconLabel = iconWidget;
    icon = cardIcon;
}

// Both resizeEvent and paintEvent ask this, so the room kept free beside the text and the drawing
// of the artwork switch at the same size.
bool WelcomeArtworkButton::hasArtwork() const
{
    return width() >= 306 && height() >= 68 && !artwork.isNull();
}

// Does nothing until setParts has supplied the text block; from then on both labels and the icon
// label are used unchecked and must be set too.
void WelcomeArtworkButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    if (!textBlock)
        return;
    const int w = event->size().width();
    const int h = event->size().height();
    const int m = std::clamp(h / 8, 7, 16);
    const int s = std::clamp(h / 2, 26, 46);
    const int spacing = std::clamp(w / 26, 6, 16);
    if (layout()) {
        layout()->setContentsMargins(m, 4, m, 4);
        layout()->setSpacing(spacing);
    }
    iconLabel->setFixedSize(s, s);
    iconLabel->setPixmap(icon.pixmap(QSize(s - 10, s - 10), QIcon::Normal, QIcon::Off));
    const bool art = hasArtwork();
    const int t1 = std::max(1, w - s - 2 * m - 2 * spacing - 4);
    // With artwork the text is held to about 56% of the card, but not under 144 unless t1 is
    // smaller. At 320 x 96, m is 12, s 46 and spacing 12, so t1 is 222, the share is 179 - 70 =
    // 109, and the text gets 144.
    const int textWidth = art ? std::min(t1, std::max(144, w * 56 / 100 - s - m - spacing)) : t1;
    textBlock->setFixedWidth(textWidth);
    for (QLabel *label : {titleLabel, detailLabel}) {
        // Lifts the fixed heights left by the previous resize before measuring again; 16777215 is
        // Qt's QWIDGETSIZE_MAX, meaning no limit.
        label->setMinimumHeight(0);
        label->setMaximumHeight(16777215);
    }
    const int th = titleLabel->heightForWidth(textWidth);
    const int dh = detailLabel->heightForWidth(textWidth);
    const int blockSpacing = textBlock->layout() ? textBlock->layout()->spacing() : 0;
    const int total = blockSpacing + th + dh;
    // The detail needs a tall enough card and must fit whole with the title; otherwise it is
    // hidden and the block shrinks to the title.
    const bool showDetail = (art ? h >= 94 : h >= 74) && total < h - 9;
    detailLabel->setVisible(showDetail);
    titleLabel->setFixedHeight(th);
    detailLabel->setFixedHeight(dh);
    textBlock->setFixedHeight(showDetail ? total : th);
}

void WelcomeArtworkButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    if (!hasArtwork())
        return;
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QRectF a = r.adjusted(0, 10, -12, -10);
    // The artwork starts 12 pixels right of the text block, so it depends on the width set in
    // resizeEvent.
    a.setLeft(textBlock ? textBlock->geometry().right() + 12 : r.center().x() + 12);
    if (a.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(r, 8, 8);
    p.setClipPath(clip);
    p.setOpacity(isEnabled() ? 1.0 : 0.32);
    if (accent.isValid()) {
        // In ObjectBoundingMode the centre and radius are fractions of the filled rectangle, so
        // the glow scales with the card.
        QRadialGradient gradient(QPointF(0.89, 0.59), 0.62);
        gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
        QColor inner = accent;
        inner.setAlphaF(lightTheme ? 0.23f : 0.48f);
        QColor outer = accent;
        outer.setAlphaF(0);
        gradient.setColorAt(0, inner);
        gradient.setColorAt(1, outer);
        p.fillRect(r, gradient);
    }
    // Skips the image's left 338 pixels; an image no wider than that leaves just the glow.
    const QRect source(338, 0, std::max(0, artwork.width() - 338), artwork.height());
    if (source.width() <= 0)
        return;
    // Fits the rest without distortion: 400 x 200 in an area of 150 x 60 becomes 120 x 60,
    // centred.
    QSizeF drawn = QSizeF(source.size()).scaled(a.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), drawn);
    target.moveCenter(a.center());
    p.drawPixmap(target, artwork, source);
}

WelcomeCardGrid::WelcomeCardGrid(int maxCols, int minWidth)
    : grid(new QGridLayout(this))
    , maxColumns(maxCols)
    , minCardWidth(minWidth)
{
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    grid->setColumnStretch(0, 1);
}

void WelcomeCardGrid::addCard(QWidget *card)
{
    const int i = int(cardList.size());
    cardList.append(card);
    grid->addWidget(card, i / columns, i % columns);
}

int WelcomeCardGrid::columnsFor(int width) const
{
    const int hs = grid->horizontalSpacing();
    // The first card's property decides for the whole grid. Command cards go either all in one
    // row's worth of columns or in a single column, measured by the widest card: three of 150 with
    // gaps of 12 need 474.
    if (!cardList.isEmpty() && cardList.first()->property("homeCommand").toBool()) {
        int cw = minCardWidth;
        for (QWidget *card : cardList)
            cw = std::max(cw, card->sizeHint().width());
        return width < maxColumns * cw + (maxColumns - 1) * hs ? 1 : maxColumns;
    }
    // Adding one gap to the width makes up for the last column having none: cards of 200 with gaps
    // of 12 get three columns from 624 on, since 636 / 212 = 3.
    return std::clamp((width + hs) / (minCardWidth + hs), 1, maxColumns);
}

int WelcomeCardGrid::rowCount(int width, int count) const
{
    const int c = columnsFor(width);
    const int n = count < 0 ? int(cardList.size()) : count;
    // Rounds up, so 7 cards in 3 columns take 3 rows; a count of 0 gives 0 rows.
    return (n + c - 1) / c;
}

int WelcomeCardGrid::heightFor(int width, int cardHeight, int count) const
{
    const int rows = rowCount(width, count);
    return rows * cardHeight + std::max(0, rows - 1) * grid->verticalSpacing();
}

// Reverses heightFor over all cards: 264 available for 3 rows with gaps of 12 gives (264 - 24) / 3
// = 80. At least one row is assumed, which avoids dividing by zero, and minHeight must not exceed
// maxHeight.
int WelcomeCardGrid::fittingCardHeight(int width, int availableHeight, int minHeight, int maxHeight) const
{
    const int rows = std::max(1, rowCount(width, -1));
    return std::clamp((availableHeight - (rows - 1) * grid->verticalSpacing()) / rows, minHeight, maxHeight);
}

void WelcomeCardGrid::setSpacing(int spacing)
{
    grid->setHorizontalSpacing(spacing);
    grid->setVerticalSpacing(spacing);
}

void WelcomeCardGrid::setCardHeight(int height)
{
    for (QWidget *card : std::as_const(cardList))
        card->setFixedHeight(height);
}

// Hidden cards come last and keep their cells, so the visible ones stay contiguous from the first
// cell.
void WelcomeCardGrid::setVisibleCount(int count)
{
    for (int i = 0; i < cardList.size(); ++i)
        cardList.at(i)->setVisible(i < count);
}

void WelcomeCardGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int c = columnsFor(event->size().width());
    if (c == columns)
        return;
    columns = c;
    // QGridLayout keeps the stretch of emptied columns, so the unused ones are reset to 0 or they
    // would still claim width.
    for (int col = 0; col < maxColumns; ++col)
        grid->setColumnStretch(col, col < c ? 1 : 0);
    // Takes every card out before placing any, so no card sits in two cells; removeWidget neither
    // hides nor deletes them.
    for (QWidget *card : std::as_const(cardList))
        grid->removeWidget(card);
    for (int i = 0; i < cardList.size(); ++i)
        grid->addWidget(cardList.at(i), i / c, i % c);
    updateGeometry();
}

WelcomePathLabel::WelcomePathLabel(const QString &path, QWidget *parent)
    : QLabel(parent)
    , fullText(path)
{
    setMinimumWidth(0);
    // Ignored keeps a long path from dictating the width, and keeps the setText in resizeEvent
    // from feeding back into it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(path);
    setProperty("role", QStringLiteral("homeDetail"));
    // Keeps a path with markup characters from being read as rich text.
    setTextFormat(Qt::PlainText);
    setText(path);
}

void WelcomePathLabel::resizeEvent(QResizeEvent *event)
{
    // Shortens from fullText, not from the text on show, so widening the label brings the path
    // back.
    setText(fontMetrics().elidedText(fullText, Qt::ElideMiddle, std::max(0, event->size().width())));
    QLabel::resizeEvent(event);
}

} // namespace studio
