/*
 * Leads the user through a list of steps by shading the host, leaving a lit hole around the step's
 * target and showing a text panel beside it. start() stores the steps and installs an
 * application-wide event filter; a non-empty step list is what marks the tour as active. A step
 * change fills in the panel and calls reposition(), which fits the overlay to the host, recomputes
 * the highlight and places the panel; paintEvent() draws from that stored highlight. Layout and
 * window events caught by the filter reach the same reposition() through a timer. stop() takes the
 * overlay down, and finish() adds the finished signal.
 */
#include "mainwindow/GuidedTour.h"

#include "core/Localization.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

#ifdef KV_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace studio {

QRectF placeTourPanel(const QRectF &area, const QRectF &highlight, const QSizeF &panel)
{
    QRectF rect(QPointF(0, 0), panel);
    if (highlight.width() <= 0 || highlight.height() <= 0) {
        rect.moveCenter(area.center());
        return rect;
    }
    const qreal gap = 24;
    const QPointF candidates[] = {
        {highlight.right() + gap, highlight.center().y() - panel.height() / 2},
        {highlight.left() - gap - panel.width(), highlight.center().y() - panel.height() / 2},
        {highlight.center().x() - panel.width() / 2, highlight.bottom() + gap},
        {highlight.center().x() - panel.width() / 2, highlight.top() - gap - panel.height()},
    };
    const QRectF grown = highlight.adjusted(-4, -4, 4, 4);
    QRectF best;
    qreal bestOverlap = -1;
    for (const QPointF &c : candidates) {
        // The upper bound is raised to the area's left edge when the panel is wider than the area,
        // because std::clamp needs low <= high. With an area from 12 to 212 and a panel 300 wide,
        // 212 - 300 = -88 becomes 12, so the panel starts at 12 and overhangs on the right.
        const qreal x = std::clamp(c.x(), area.left(), std::max(area.left(), area.right() - panel.width()));
        const qreal y = std::clamp(c.y(), area.top(), std::max(area.top(), area.bottom() - panel.height()));
        const QRectF candidate(QPointF(x, y), panel);
        const QRectF common = candidate.intersected(grown);
        const qreal overlap = common.isValid() ? common.width() * common.height() : 0;
        if (overlap <= 0)
            return candidate;
        // The negative start value lets the first candidate in; the strict comparison then keeps
        // the earlier side when two overlap equally.
        if (bestOverlap < 0 || overlap < bestOverlap) {
            best = candidate;
            bestOverlap = overlap;
        }
    }
    return best;
}

QString tourAccentTextColor(const QColor &accent)
{
    // The weights add up to 32, so grey stays within 0 to 255. An accent of #72c9ff gives (1254 +
    // 3216 + 1275) / 32 = 179 and dark text; pure blue gives 39 and white.
    const int grey = (11 * accent.red() + 16 * accent.green() + 5 * accent.blue()) / 32;
    return grey < 136 ? QStringLiteral("#ffffff") : QStringLiteral("#162229");
}

QLineF tourArrow(const QRectF &panel, const QRectF &highlight)
{
    const QPointF pc = panel.center();
    // The highlight's point nearest to the panel's centre; d below is the panel's point nearest to
    // that. With a panel from (0, 0) to (100, 100) and a highlight from (150, 20) to (250, 60), c
    // is (150, 50) and d is (100, 50), a level arrow 50 px long.
    const QPointF c(std::clamp(pc.x(), highlight.left(), highlight.right()),
                    std::clamp(pc.y(), highlight.top(), highlight.bottom()));
    const QPointF d(std::clamp(c.x(), panel.left(), panel.right()), std::clamp(c.y(), panel.top(), panel.bottom()));
    // Where the rectangles overlap at c, d equals c and the zero length ends here too, so a
    // returned arrow can be divided by its length.
    if (QLineF(d, c).length() < 12)
        return QLineF();
    return QLineF(d, c);
}

namespace {

// The preferred colour when it reads on the background, else the plain text
// colour.
QColor readable(const QColor &preferred, const QColor &text, const QColor &background)
{
    // 4.5 is the WCAG AA contrast minimum for normal-size text.
    return contrastRatio(preferred, background) >= 4.5 ? preferred : text;
}

} // namespace

bool x11CompositorRunning()
{
#ifdef KV_HAVE_XCB
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    // The screen number of DISPLAY (":0.1" is screen 1).
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    // The search starts past the colon, so dots in a host name are not taken for the screen
    // separator. Without a dot the result is -1 and the screen stays 0.
    const int dot = display.indexOf('.', colon + 1);
    if (colon >= 0 && dot > colon)
        screen = display.mid(dot + 1).toInt();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The argument 1 means "only if it exists": the server answers with no atom instead of
    // creating one, and a name that was never interned cannot have an owner.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    // xcb replies are allocated with malloc and belong to the caller, so the value is copied out
    // before the reply is freed.
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
#else
    return true;
#endif
}

GuidedTour::GuidedTour(QWidget *host, const QString &platformName)
    : QWidget(host)
    , platform(platformName.isEmpty() ? QGuiApplication::platformName() : platformName)
    , hostWindow(host)
{
    // Reads platform and hostWindow, which the initialiser list has set by now.
    chooseWindowKind();
    setObjectName(QStringLiteral("guidedTour"));
    setAccessibleName(Localization::tr("Обучение"));
    setWindowTitle(Localization::tr("Обучение"));

    QPushButton *disable = buildPanel();
    connectControls(disable);
    addShortcuts();
    setTabOrder(previousButton, nextButton);
    setTabOrder(nextButton, disable);
    applyStyle();
    // An explicit hide keeps a child overlay from appearing together with the host when the host
    // is shown; reposition() shows it once a tour runs.
    hide();
}

// The panel: progress, title and description over the row of buttons.
// Answers the button that turns the tours off.
QPushButton *GuidedTour::buildPanel()
{
    panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("guidedTourPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(17, 15, 17, 15);
    layout->setSpacing(9);
    progressLabel = new QLabel(panel);
    progressLabel->setObjectName(QStringLiteral("guidedTourProgress"));
    titleLabel = new QLabel(panel);
    titleLabel->setObjectName(QStringLiteral("guidedTourTitle"));
    descriptionLabel = new QLabel(panel);
    descriptionLabel->setObjectName(QStringLiteral("guidedTourDescription"));
    for (QLabel *label : {titleLabel, descriptionLabel}) {
        // Step texts are shown literally, so a "<" in one is not read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    layout->addWidget(progressLabel);
    layout->addWidget(titleLabel);
    layout->addWidget(descriptionLabel);
    layout->addSpacing(4);
    auto *row = new QHBoxLayout;
    auto *disable = new QPushButton(Localization::tr("Отключить обучение"), panel);
    disable->setObjectName(QStringLiteral("guidedTourDisable"));
    previousButton = new QPushButton(Localization::tr("Назад"), panel);
    previousButton->setObjectName(QStringLiteral("guidedTourPrevious"));
    nextButton = new QPushButton(panel);
    nextButton->setObjectName(QStringLiteral("guidedTourNext"));
    nextButton->setMinimumWidth(86);
    row->addWidget(disable);
    row->addStretch(1);
    row->addWidget(previousButton);
    row->addWidget(nextButton);
    layout->addLayout(row);
    return disable;
}

void GuidedTour::connectControls(QPushButton *disable)
{
    repositionTimer = new QTimer(this);
    repositionTimer->setSingleShot(true);
    // Restarting a pending zero-interval timer merges a burst of events into one reposition() when
    // control returns to the event loop.
    repositionTimer->setInterval(0);
    connect(repositionTimer, &QTimer::timeout, this, &GuidedTour::reposition);
    connect(previousButton, &QPushButton::clicked, this, &GuidedTour::previous);
    connect(nextButton, &QPushButton::clicked, this, &GuidedTour::next);
    // The tour is already inactive when disabled() goes out, and finished() is not emitted on this
    // path.
    connect(disable, &QPushButton::clicked, this, [this] {
        stop();
        emit disabled();
    });
}

// Escape ends the tour, the arrows step; Enter clicks the focused button or steps on.
void GuidedTour::addShortcuts()
{
    const auto shortcut = [this](QKeySequence keys, std::function<void()> run) {
        auto *s = new QShortcut(keys, this);
        // The keys act while the focus is in the overlay or its children, which is why
        // reposition() focuses the next button on showing.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, run);
    };
    shortcut(Qt::Key_Escape, [this] { finish(); });
    // click() does nothing on a disabled button, so the key is ignored on the first step.
    shortcut(Qt::Key_Left, [this] { previousButton->click(); });
    shortcut(Qt::Key_Right, [this] { next(); });
    const auto enter = [this] {
        auto *button = qobject_cast<QPushButton *>(focusWidget());
        if (button && panel->isAncestorOf(button))
            button->click();
        else
            next();
    };
    // Key_Return is the main key, Key_Enter the one on the keypad.
    shortcut(Qt::Key_Return, enter);
    shortcut(Qt::Key_Enter, enter);
}

// A window of its own where translucent windows are drawn (a compositing
// manager on X11, any other platform but wayland); a child widget over the
// host elsewhere. Asked again at each start, as a compositor may come or go.
void GuidedTour::chooseWindowKind()
{
    bool own = !platform.startsWith(QLatin1String("wayland"));
    // The X server is asked only if Qt really runs on xcb. With "xcb" merely passed to the
    // constructor under another platform, the overlay gets its own window without a query.
    if (own && platform == QLatin1String("xcb") && QGuiApplication::platformName() == QLatin1String("xcb"))
        own = x11CompositorRunning();
    // Skipped when nothing changes, since setParent() hides the widget and resets its window
    // flags. A child overlay must also still sit on the host itself.
    if (own == topLevel && (own || parentWidget() == hostWindow))
        return;
    setParent(hostWindow, own ? Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint : Qt::WindowFlags());
    // Read back from the widget instead of copied from own: without a parent it is a window even
    // with empty flags.
    topLevel = isWindow();
    setAttribute(Qt::WA_TranslucentBackground, topLevel);
}

void GuidedTour::start(const QList<Step> &newSteps)
{
    // An empty list leaves a running tour as it is.
    if (newSteps.isEmpty())
        return;
    // A running tour ends here without finished(). Its focus is handed back before focusToRestore
    // is taken anew, and the window kind is changed while the overlay is hidden.
    stop();
    chooseWindowKind();
    applyStyle();
    QWidget *focus = QApplication::focusWidget();
    // Focus outside the host is not remembered, so stop() will not pull it back there.
    if (focus && hostWindow && (focus == hostWindow || hostWindow->isAncestorOf(focus)))
        focusToRestore = focus;
    steps = newSteps;
    currentIndex = 0;
    qApp->installEventFilter(this);
    showCurrentStep();
}

void GuidedTour::stop()
{
    if (!isActive())
        return;
    // Taken before hide(), which can move the activation elsewhere. If another window is in use,
    // stop() takes neither activation nor focus from it.
    const bool wasActive = isActiveWindow() || (hostWindow && hostWindow->isActiveWindow());
    // Clearing the steps first makes isActive() false, so an event or call caused by the lines
    // below returns early.
    steps.clear();
    repositionTimer->stop();
    qApp->removeEventFilter(this);
    hide();
    if (hostWindow && hostWindow->isVisible() && wasActive) {
        if (topLevel)
            hostWindow->activateWindow();
        // The widget may have been deleted, hidden or disabled during the tour; the QPointer is
        // null in the first case.
        if (focusToRestore && focusToRestore->isVisible() && focusToRestore->isEnabled())
            focusToRestore->setFocus(Qt::OtherFocusReason);
    }
    focusToRestore = nullptr;
}

void GuidedTour::finish()
{
    // The guard keeps finished() to one emission per tour, also when a close event arrives after
    // the tour has ended.
    if (!isActive())
        return;
    stop();
    emit finished();
}

void GuidedTour::next()
{
    if (!isActive())
        return;
    // With three steps the index goes 0, 1, 2; at 2 the test 3 < 3 fails and the tour finishes.
    if (currentIndex + 1 < steps.size()) {
        ++currentIndex;
        showCurrentStep();
    } else {
        finish();
    }
}

void GuidedTour::previous()
{
    if (currentIndex > 0) {
        --currentIndex;
        showCurrentStep();
    }
}

// The last step's button has an entry of its own, apart from the status
// bar's "Готово" ("Ready").
QString GuidedTour::doneText()
{
    return Localization::lookup("Готово (обучение)", "Готово");
}

void GuidedTour::changeEvent(QEvent *event)
{
    // The panel's style sheet holds colours worked out from the palette, so it has to be rebuilt
    // when the palette changes.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        applyStyle();
    QWidget::changeEvent(event);
}

void GuidedTour::closeEvent(QCloseEvent *event)
{
    // Closing the overlay from the window system counts as finishing the tour.
    event->accept();
    finish();
}

void GuidedTour::showCurrentStep()
{
    const Step &step = steps.at(currentIndex);
    progressLabel->setText(Localization::tr("Шаг %1 из %2").arg(currentIndex + 1).arg(steps.size()));
    titleLabel->setText(step.title);
    descriptionLabel->setText(step.description);
    previousButton->setEnabled(currentIndex > 0);
    nextButton->setText(currentIndex + 1 == steps.size() ? doneText() : Localization::tr("Далее"));
    // Scrolls the enclosing areas from the innermost outwards, before reposition() reads the
    // target's place on screen.
    if (step.target) {
        for (QWidget *w = step.target->parentWidget(); w && w != hostWindow; w = w->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(w))
                scroll->ensureWidgetVisible(step.target, 5, 5);
        }
    }
    reposition();
}

QRectF GuidedTour::computeHighlight() const
{
    const Step &step = steps.at(currentIndex);
    QWidget *target = step.target;
    if (!target || !hostWindow || !hostWindow->isAncestorOf(target) || !target->isVisible())
        return QRectF();
    // Goes through global coordinates because the overlay may be a separate window that shares no
    // widget tree with the target.
    const auto toOverlay = [this](QWidget *w) {
        return QRectF(mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), QSizeF(w->size()));
    };
    QRectF r = toOverlay(target);
    // Keeps the top part of a tall target: 600 px with a limit of 120 lights the upper 120. Zero
    // means the full height.
    if (step.highlightHeightLimit > 0)
        r.setHeight(std::min<qreal>(r.height(), step.highlightHeightLimit));
    // Clips to the containers in between, so a part scrolled out of a viewport is not lit. The
    // overlay's own rect, cut next, stands for the host.
    for (QWidget *w = target->parentWidget(); w && w != hostWindow; w = w->parentWidget())
        r = r.intersected(toOverlay(w));
    r = r.intersected(QRectF(rect()));
    if (r.right() < r.left() || r.bottom() < r.top() || r.isEmpty())
        return QRectF();
    // Five pixels of air around the target, then kept 2 px inside the overlay so that the outline,
    // reaching 1.25 px outwards, is not cut off. A target from x 0 to 100 grows to -5 to 105 and
    // ends up as 2 to 105.
    return r.adjusted(-5, -5, 5, 5).intersected(QRectF(rect()).adjusted(2, 2, -2, -2));
}

void GuidedTour::reposition()
{
    if (!isActive() || !hostWindow)
        return;
    // Only the overlay goes away; the steps stay, and the host's next Show or WindowStateChange
    // event brings it back through eventFilter().
    if (!hostWindow->isVisible() || hostWindow->isMinimized()) {
        hide();
        return;
    }
    if (topLevel)
        setGeometry(QRect(hostWindow->mapToGlobal(QPoint(0, 0)), hostWindow->size()));
    else
        setGeometry(QRect(QPoint(0, 0), hostWindow->size()));
    // Must follow setGeometry(), as the mapping and the clipping both use the overlay's current
    // position and size.
    highlight = computeHighlight();
    const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
    // A host 300 px wide leaves an area of 276, which becomes the panel's width; wide hosts stop
    // at 420.
    const int width = std::max(1, std::min(420, int(area.width())));
    // The labels wrap, so the height depends on the width just chosen.
    const int height = std::max(panel->layout()->totalHeightForWidth(width), panel->layout()->sizeHint().height());
    panel->setGeometry(placeTourPanel(area, highlight, QSizeF(width, height)).toAlignedRect());
    // Activation and focus are taken only when the overlay appears. Doing it on each call would
    // throw the focus back to the next button whenever the host moves.
    if (isHidden()) {
        show();
        raise();
        if (topLevel)
            activateWindow();
        nextButton->setFocus(Qt::OtherFocusReason);
    }
    // The highlight can change while the overlay's geometry stays the same, which by itself causes
    // no repaint.
    update();
}

bool GuidedTour::eventFilter(QObject *watched, QEvent *event)
{
    if (!isActive() || !hostWindow)
        return false;
    if (watched == hostWindow && event->type() == QEvent::PaletteChange)
        applyStyle();
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
    case QEvent::WindowStateChange: {
        auto *widget = qobject_cast<QWidget *>(watched);
        QWidget *target = steps.at(currentIndex).target;
        // A moved or resized ancestor shifts the target as well. The work is deferred because a
        // filter runs before the receiver handles the event, when its layout may not have placed
        // the children yet.
        if (widget && (widget == hostWindow || widget == target || (target && widget->isAncestorOf(target))))
            repositionTimer->start();
        break;
    }
    default: break;
    }
    // The filter just watches; events go on to their receivers.
    return false;
}

void GuidedTour::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Some window systems, Windows among them, pass clicks through fully transparent pixels. Alpha
    // 1 keeps the lit hole part of the overlay.
    if (topLevel)
        p.fillRect(rect(), QColor(0, 0, 0, 1));
    QPainterPath shade;
    // Under the odd-even rule the area inside both shapes counts as outside, which cuts the hole
    // for the highlight.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(QRectF(rect()));
    if (!highlight.isNull())
        shade.addRoundedRect(highlight, 9, 9);
    p.fillPath(shade, QColor(11, 14, 20, 179));
    if (highlight.isNull())
        return;
    QPen pen(QGuiApplication::palette().color(QPalette::Link), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(highlight, 9, 9);
    const QLineF arrow = tourArrow(QRectF(panel->geometry()), highlight);
    if (arrow.isNull())
        return;
    p.drawLine(arrow);
    const QPointF c = arrow.p2();
    // u points along the arrow and n across it; the head's strokes run 9 px back and 4.5 px to
    // each side. For an arrow from (100, 50) to (150, 50) they end at (141, 54.5) and (141, 45.5).
    const QPointF u = (arrow.p2() - arrow.p1()) / arrow.length();
    const QPointF n(-u.y(), u.x());
    p.drawLine(c, c - 9 * u + 4.5 * n);
    p.drawLine(c, c - 9 * u - 4.5 * n);
}

void GuidedTour::applyStyle()
{
    // Setting the panel's style sheet sends palette changes of its own.
    if (styling)
        return;
    styling = true;
    const QPalette palette = QGuiApplication::palette();
    const QColor accent = palette.color(QPalette::Link);
    const QColor base = palette.color(QPalette::Base);
    const QColor text = readable(palette.color(QPalette::Text), palette.color(QPalette::WindowText), base);
    // Falls back to the text colour settled on the line above, so the order of the two matters.
    const QColor muted = readable(palette.color(QPalette::Disabled, QPalette::WindowText), text, base);
    panel->setStyleSheet(
        QStringLiteral("QWidget#guidedTourPanel { background: %1; border: 1px solid %2; border-radius: 12px; }"
                       "QWidget#guidedTourPanel QLabel { color: %6; }"
                       "QLabel#guidedTourProgress { color: %3; }"
                       "QLabel#guidedTourTitle { font-size: 17px; font-weight: 600; }"
                       "QPushButton#guidedTourNext { color: %4; background: %2; border: 1px solid %2; }"
                       "QPushButton#guidedTourNext:focus { border: 2px solid %4; }"
                       "QPushButton#guidedTourNext:hover { background: %5; }")
            .arg(base.name(), accent.name(), muted.name(), tourAccentTextColor(accent), accent.lighter(112).name(),
                 text.name()));
    styling = false;
    // The style sheet reaches only the panel; the outline and arrow take their colour from the
    // palette in paintEvent() and need a repaint.
    update();
}

} // namespace studio
