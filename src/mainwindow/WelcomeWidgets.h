/*
 * Declares widgets that adapt to the size they are given, without knowing the page around them.
 * The scroll area reports its viewport size through a callback, and the header and card grid
 * answer what height a given width would take, so the code that arranges the page can plan from
 * those figures. Child widgets are kept as plain pointers, which must stay valid while the widget
 * can still be resized or painted.
 */
#pragma once

// The widgets the home page is built from: they fold, reflow and elide as
// the window's size changes.

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QGridLayout;

namespace studio {

class WelcomeScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    WelcomeScrollArea() = default;
    void setViewportSizeHandler(std::function<void(QSize)> handler);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::function<void(QSize)> viewportSizeHandler;
};

// Background that paints a pattern at either side of its content; with no content set it paints
// neither.
class WelcomeSurface : public QWidget
{
    Q_OBJECT
public:
    explicit WelcomeSurface(bool light);
    void setContent(QWidget *content);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap leftPattern;
    QPixmap rightPattern;
    QWidget *content = nullptr;
};

// Puts two widgets side by side or stacks them, as the width allows.
class WelcomeHeader : public QWidget
{
    Q_OBJECT
public:
    WelcomeHeader(QWidget *leading, QWidget *trailing);
    bool fitsSideBySide(int width) const;
    int preferredHeight(int width) const;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *leading;
    QWidget *trailing;
    QBoxLayout *layout;
};

// A card button that fits its icon, text and optional artwork to its size. The caller builds the
// labels and hands them over through setParts.
class WelcomeArtworkButton : public QPushButton
{
    Q_OBJECT
public:
    WelcomeArtworkButton(const QString &artworkKey, const QColor &accent, bool light);
    void setParts(QWidget *textBlock, QLabel *title, QLabel *detail, QLabel *iconLabel, const QIcon &icon);
    bool hasArtwork() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap artwork;
    QColor accent;
    bool lightTheme;
    QWidget *textBlock = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *detailLabel = nullptr;
    QLabel *iconLabel = nullptr;
    QIcon icon;
};

class WelcomeCardGrid : public QWidget
{
    Q_OBJECT
public:
    WelcomeCardGrid(int maxColumns, int minCardWidth);
    void addCard(QWidget *card);
    const QList<QWidget *> &cards() const { return cardList; }
    int columnsFor(int width) const;
    // A negative count stands for all the cards added, hidden ones included.
    int rowCount(int width, int count = -1) const;
    int heightFor(int width, int cardHeight, int count = -1) const;
    int fittingCardHeight(int width, int availableHeight, int minHeight, int maxHeight) const;
    void setSpacing(int spacing);
    void setCardHeight(int height);
    void setVisibleCount(int count);
    int columnCount() const { return columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QGridLayout *grid;
    QList<QWidget *> cardList;
    int maxColumns;
    int minCardWidth;
    // The column count now laid out. It changes in resizeEvent alone, so it can differ from
    // columnsFor for a width not yet applied.
    int columns = 1;
};

class WelcomePathLabel : public QLabel
{
    Q_OBJECT
public:
    WelcomePathLabel(const QString &path, QWidget *parent);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The unshortened path, since the label's own text may be elided.
    QString fullText;
};

} // namespace studio
