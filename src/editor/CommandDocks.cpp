/*
 * Builds the command dock and a help dock that sits beside it on the right of a main window. The
 * help dock is found again by its object name, so no pointer is kept here. Showing help stores a
 * text generator, renders it and places the dock; refreshing runs the same generator again. The
 * window's bottom-right corner belongs to the right area while help is shown and goes back to the
 * bottom area once it is hidden.
 */
#include "editor/CommandDocks.h"

#include "core/Localization.h"
#include "core/TranslateHtml.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>

namespace studio::CommandBrowser {

namespace {

// A dock that can be moved and floated but not dismissed. Leaving out the closable feature removes
// the button, and hiding the toggle action removes the entry from the main window's dock menu.
class CommandDock : public QDockWidget
{
public:
    CommandDock(const QString &title, QWidget *parent)
        : QDockWidget(title, parent)
    {
        setObjectName(QStringLiteral("commandsDock"));
        setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
        toggleViewAction()->setVisible(false);
        toggleViewAction()->setEnabled(false);
    }

protected:
    // Also refuses closes that need no button, such as a system shortcut on the floating dock. A
    // direct hide() still works.
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

// The help dock. It has no Q_OBJECT macro, so it is recognised by dynamic_cast rather than
// qobject_cast.
class HelpDock : public QDockWidget
{
public:
    explicit HelpDock(QWidget *parent)
        : QDockWidget(parent)
    {
        setObjectName(QStringLiteral("commandHelpDock"));
        setAllowedAreas(Qt::RightDockWidgetArea);
        setFeatures(QDockWidget::DockWidgetClosable);
    }

    // Must be called while the dock is still shown: it returns at once for a hidden dock, and it
    // needs the widths as they are before the layout closes up.
    void restoreLayoutAfterHide()
    {
        if (isHidden())
            return;
        preferredWidth = width();
        const QPointer<QDockWidget> anchor = anchorDock;
        const int anchorWidth = anchor && !anchor->isHidden() ? anchor->width() : 0;
        // Waits for the next turn of the event loop, when the caller has hidden the dock. With
        // this as the timer's context, the call is dropped if the dock is destroyed first.
        QTimer::singleShot(0, this, [this, anchor, anchorWidth] {
            // Help was opened again in the meantime, so its layout must stay.
            if (!isHidden())
                return;
            auto *window = qobject_cast<QMainWindow *>(parentWidget());
            if (!window)
                return;
            window->setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
            // Gives the neighbour its earlier width back: if it was 300 wide beside the help, it
            // returns to 300 instead of keeping the freed space. Zero means there was no shown
            // neighbour.
            if (anchorWidth > 0 && anchor && !anchor->isHidden())
                window->resizeDocks({anchor.data()}, {anchorWidth}, Qt::Horizontal);
        });
    }

    // The dock that help was last placed beside; it becomes null by itself when that dock is
    // deleted.
    QPointer<QDockWidget> anchorDock;
    // Width for the next showing, updated at each hide; 420 serves the first one.
    int preferredWidth = 420;
    std::function<QString()> contentGenerator;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Stops refreshHelp from rendering a closed page. The generator and the text stay, whereas
        // hideHelp drops both.
        setProperty("helpRequested", false);
        restoreLayoutAfterHide();
        QDockWidget::closeEvent(event);
    }
};

HelpDock *findHelpDock(QMainWindow *window)
{
    if (!window)
        return nullptr;
    return dynamic_cast<HelpDock *>(window->findChild<QDockWidget *>(QStringLiteral("commandHelpDock")));
}

QTextBrowser *helpBrowser(QDockWidget *dock)
{
    return dock->findChild<QTextBrowser *>(QStringLiteral("commandHelpBrowser"));
}

// Help pages come from catalogues: only web links leave the studio, through the desktop.
void openHelpLink(QTextBrowser *browser, const QUrl &url)
{
    // A bare fragment such as "#wheels" scrolls within the page. Other links, including relative
    // ones with a path, do nothing.
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        QDesktopServices::openUrl(url);
    } else if (url.scheme().isEmpty() && url.path().isEmpty() && !url.fragment().isEmpty()) {
        browser->scrollToAnchor(url.fragment());
    }
}

// Runs the generator and refills the browser. With resetView the page starts at the top; otherwise
// selection and scroll position are carried over as numbers.
void renderHelp(HelpDock *dock, bool resetView)
{
    QTextBrowser *browser = helpBrowser(dock);
    if (!browser || !dock->contentGenerator)
        return;
    const int vertical = browser->verticalScrollBar()->value();
    const int horizontal = browser->horizontalScrollBar()->value();
    // The document is refilled in place: keep the numbers, not the cursor.
    const int oldAnchor = browser->textCursor().anchor();
    const int oldPosition = browser->textCursor().position();
    browser->setHtml(Localization::translateHtml(dock->contentGenerator()));
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // Preformatted blocks refuse to wrap, which would defeat the browser's wrap mode in a
        // narrow dock.
        if (format.nonBreakableLines()) {
            format.setNonBreakableLines(false);
            QTextCursor(block).setBlockFormat(format);
        }
    }
    if (resetView) {
        browser->moveCursor(QTextCursor::Start);
        return;
    }
    // The count includes the closing paragraph mark, so the last valid position is one less. With
    // 301 characters, an old selection from 500 to 520 collapses to 300.
    const int last = browser->document()->characterCount() - 1;
    QTextCursor cursor(browser->document());
    cursor.setPosition(std::min(oldAnchor, last));
    cursor.setPosition(std::min(oldPosition, last), QTextCursor::KeepAnchor);
    browser->setTextCursor(cursor);
    // The scroll bars come last, because setting the cursor may itself scroll the view.
    browser->verticalScrollBar()->setValue(vertical);
    browser->horizontalScrollBar()->setValue(horizontal);
}

// Docks help beside the commands and sets the widths. It can be called repeatedly: a shown dock
// that already has the right neighbour is left alone, so widths set by the user survive.
void placeHelpDock(QMainWindow *window, HelpDock *dock)
{
    if (window->corner(Qt::BottomRightCorner) != Qt::RightDockWidgetArea)
        window->setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    // Beside the commands: a command dock of ours, else the window's own
    // command tree dock (any other dock shown on the right).
    QDockWidget *commands = nullptr;
    for (QObject *child : window->children()) {
        auto *candidate = qobject_cast<QDockWidget *>(child);
        if (!candidate || candidate == dock || candidate->isHidden() || candidate->isFloating()
            || window->dockWidgetArea(candidate) != Qt::RightDockWidgetArea)
            continue;
        // One of our command docks ends the search; any other match is kept as a fallback, the
        // first one found winning.
        if (dynamic_cast<CommandDock *>(candidate)) {
            commands = candidate;
            break;
        }
        if (!commands)
            commands = candidate;
    }
    const bool needsDocking = dock->anchorDock != commands || window->dockWidgetArea(dock) != Qt::RightDockWidgetArea;
    if (!needsDocking && !dock->isHidden())
        return;
    // Both widths are read before docking, since splitting the area changes them. With commands at
    // 300 and help opened for the first time, the pair is resized to 300 and 420.
    const int helpWidth = dock->isVisible() ? dock->width() : dock->preferredWidth;
    const int commandWidth = commands ? commands->width() : 0;
    if (needsDocking) {
        if (commands)
            window->splitDockWidget(commands, dock, Qt::Horizontal);
        else
            window->addDockWidget(Qt::RightDockWidgetArea, dock);
        dock->anchorDock = commands;
    }
    dock->show();
    if (commands)
        window->resizeDocks({commands, dock}, {commandWidth, helpWidth}, Qt::Horizontal);
    else
        window->resizeDocks({dock}, {helpWidth}, Qt::Horizontal);
}

} // namespace

QDockWidget *createCommandDock(QWidget *parent, const QString &title)
{
    return new CommandDock(title, parent);
}

QPushButton *createBasicCommandsToggle(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setCheckable(true);
    // Connected before setChecked below, so that the first toggle fills in the caption; in the
    // other order the button would start blank. The caption names what the next click does, not
    // the current state.
    QObject::connect(button, &QPushButton::toggled, button, [button](bool checked) {
        button->setText(checked ? QObject::tr("Только основные команды") : QObject::tr("Показать все команды"));
    });
    button->setChecked(true);
    return button;
}

void showGeneratedHelp(QMainWindow *window, const QString &title, std::function<QString()> generator)
{
    if (!window)
        return;
    // Showing and docking may move the keyboard focus, so it is remembered and handed back at the
    // end. The guarded pointer copes with the widget being deleted meanwhile.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    HelpDock *dock = findHelpDock(window);
    if (!dock) {
        dock = new HelpDock(window);
        auto *browser = new QTextBrowser(dock);
        browser->setObjectName(QStringLiteral("commandHelpBrowser"));
        browser->setOpenExternalLinks(false);
        // The browser must not navigate by itself; clicks still arrive through anchorClicked and
        // go to openHelpLink.
        browser->setOpenLinks(false);
        QObject::connect(browser, &QTextBrowser::anchorClicked, browser,
                         [browser](const QUrl &url) { openHelpLink(browser, url); });
        browser->setMinimumWidth(320);
        browser->setLineWrapMode(QTextEdit::WidgetWidth);
        browser->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        browser->setFocusPolicy(Qt::ClickFocus);
        dock->setWidget(browser);
    }
    dock->setProperty("helpRequested", true);
    dock->setWindowTitle(Localization::translate(title));
    dock->contentGenerator = std::move(generator);
    renderHelp(dock, true);
    placeHelpDock(window, dock);
    if (focus && QApplication::focusWidget() != focus)
        focus->setFocus(Qt::OtherFocusReason);
}

void showHelp(QMainWindow *window, const QString &title, const QString &html)
{
    showGeneratedHelp(window, title, [html] { return html; });
}

bool isHelpVisible(QMainWindow *window)
{
    HelpDock *dock = findHelpDock(window);
    return dock && dock->isVisible();
}

void updateHelpDockLayout(QMainWindow *window)
{
    HelpDock *dock = findHelpDock(window);
    // Tests isHidden rather than isVisible, so a dock that is due to appear with a window not yet
    // shown is placed too.
    if (dock && !dock->isHidden())
        placeHelpDock(window, dock);
    else if (dock && window->corner(Qt::BottomRightCorner) != Qt::BottomDockWidgetArea)
        window->setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
}

void refreshHelp(QMainWindow *window)
{
    HelpDock *dock = findHelpDock(window);
    // Goes by the request, not by visibility, so a page is kept current even while its window is
    // not on screen.
    if (dock && dock->property("helpRequested").toBool())
        renderHelp(dock, false);
}

void hideHelp(QMainWindow *window)
{
    HelpDock *dock = findHelpDock(window);
    if (!dock)
        return;
    dock->contentGenerator = nullptr;
    dock->setProperty("helpRequested", false);
    dock->setWindowTitle(Localization::tr("Подсказка"));
    if (QTextBrowser *browser = helpBrowser(dock))
        browser->clear();
    // Has to precede hide(), because it does nothing once the dock is hidden.
    dock->restoreLayoutAfterHide();
    dock->hide();
}

} // namespace studio::CommandBrowser
