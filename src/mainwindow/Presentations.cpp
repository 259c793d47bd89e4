#include "mainwindow/Presentations.h"

#include "core/Localization.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace studio {

namespace {

struct Deck
{
    const char *folder;
    const char *title;
};

constexpr Deck kDecks[] = {
    {"overview", "Обзор Kelvaris"},     {"lego", "Презентация LEGO"},          {"quelta", "Презентация QUELTA"},
    {"arduino", "Презентация Arduino"}, {"water", "Презентация «Аквароботы»"}, {"vex", "Презентация VEX IQ"},
};

} // namespace

int presentationForPlatform(RobotPlatform platform)
{
    switch (platform) {
    case RobotPlatform::Ev3:
    case RobotPlatform::Nxt:
    case RobotPlatform::Spike: return 2;
    case RobotPlatform::Quelta: return 3;
    case RobotPlatform::ArduinoUno: return 4;
    case RobotPlatform::Vex: return 6;
    case RobotPlatform::Other: break;
    }
    return 0;
}

int presentationForPlatform(const QString &platform)
{
    const std::optional<RobotPlatform> kind = robotPlatformOf(platform);
    return kind ? presentationForPlatform(*kind) : 0;
}

QString presentationTitle(int deck)
{
    if (deck < 1 || deck > 6)
        return QString();
    return Localization::tr(kDecks[deck - 1].title);
}

QString presentationFolderName(int deck)
{
    if (deck < 1 || deck > 6)
        return QString();
    return QString::fromLatin1(kDecks[deck - 1].folder);
}

QStringList listSlideFiles(const QDir &folder)
{
    static const QRegularExpression slideName(QStringLiteral("^slide-[0-9]+\\.jpg$"));
    const QString root = folder.canonicalPath();
    QStringList result;
    if (root.isEmpty())
        return result;
    const QStringList names = folder.entryList({QStringLiteral("slide-*.jpg")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (!slideName.match(name).hasMatch())
            continue;
        const QFileInfo info(folder.filePath(name));
        const QString canonical = info.canonicalFilePath();
        if (!info.isFile() || info.size() > kMaxSlideBytes || QFileInfo(canonical).absolutePath() != root)
            continue;
        result.append(name);
    }
    return result;
}

PresentationSlide::PresentationSlide(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("presentationSlide"));
    setMinimumSize(320, 180);
}

void PresentationSlide::setImage(const QString &path, bool stamp)
{
    image = QImage();
    QFileInfo info(path);
    if (info.isFile() && info.size() <= kMaxSlideBytes) {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        reader.setAllocationLimit(128);
        image = reader.read();
    }
    stampVersion = stamp;
    update();
}

void PresentationSlide::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().brush(QPalette::Base));
    if (image.isNull()) {
        p.setPen(palette().color(QPalette::Text));
        p.drawText(rect(), Qt::AlignCenter, Localization::tr("Не удалось открыть слайд."));
        return;
    }
    QSize drawn = image.size().scaled(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), drawn);
    target.moveCenter(rect().center());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);

    const QString version = QCoreApplication::applicationVersion();
    if (!stampVersion || image.size() != QSize(1920, 1080) || version.isEmpty())
        return;
    const QRect box(QPoint(184, 127), QPoint(437, 187));
    QLinearGradient gradient(box.left(), 0, box.right(), 0);
    gradient.setColorAt(0, image.pixelColor(184, 157));
    gradient.setColorAt(1, image.pixelColor(437, 157));
    QColor text = image.pixelColor(197, 142);
    for (int y = 142; y <= 172; ++y) {
        for (int x = 197; x <= 389; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() > text.lightness())
                text = c;
        }
    }
    p.save();
    p.translate(target.topLeft());
    p.scale(double(target.width()) / image.width(), double(target.height()) / image.height());
    p.fillRect(box, gradient);
    QFont font = p.font();
    font.setPixelSize(40);
    font.setBold(true);
    p.setFont(font);
    p.setPen(text);
    p.drawText(box.adjusted(12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, version);
    p.restore();
}

PresentationViewer::PresentationViewer(const QString &title, const QDir &folder, const QStringList &slideFiles,
                                       QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint)
    , folder(folder)
    , slideFiles(slideFiles)
{
    setObjectName(QStringLiteral("presentationViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);

    slide = new PresentationSlide(this);
    const auto button = [this](const char *text, const char *name) {
        auto *b = new QPushButton(Localization::tr(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    previousButton = button("Предыдущий слайд", "presentationPrevious");
    nextButton = button("Следующий слайд", "presentationNext");
    pageLabel = new QLabel(this);
    pageLabel->setObjectName(QStringLiteral("presentationPageNumber"));
    pageLabel->setAlignment(Qt::AlignCenter);
    fullScreenButton = button("Во весь экран", "presentationFullscreen");
    fullScreenButton->setToolTip(QStringLiteral("F11"));
    QPushButton *close = button("Закрыть", "presentationClose");

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(slide, 1);
    auto *row = new QHBoxLayout;
    row->addWidget(previousButton, 0);
    row->addWidget(nextButton, 0);
    row->addWidget(pageLabel, 1);
    row->addWidget(fullScreenButton, 0);
    row->addWidget(close, 0);
    layout->addLayout(row);

    connect(previousButton, &QPushButton::clicked, this, [this] { showSlide(currentIndex - 1); });
    connect(nextButton, &QPushButton::clicked, this, [this] { showSlide(currentIndex + 1); });
    connect(fullScreenButton, &QPushButton::clicked, this, &PresentationViewer::toggleFullScreen);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    const auto shortcut = [this](QKeySequence keys, std::function<void()> run) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, run);
    };
    shortcut(Qt::Key_Left, [this] { showSlide(currentIndex - 1); });
    shortcut(Qt::Key_PageUp, [this] { showSlide(currentIndex - 1); });
    shortcut(Qt::Key_Right, [this] { showSlide(currentIndex + 1); });
    shortcut(Qt::Key_PageDown, [this] { showSlide(currentIndex + 1); });
    shortcut(Qt::Key_Home, [this] { showSlide(0); });
    shortcut(Qt::Key_End, [this] { showSlide(int(this->slideFiles.size()) - 1); });
    shortcut(Qt::Key_F11, [this] { toggleFullScreen(); });

    QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        resize(initialSize(screen->availableSize()));
    showSlide(0);
}

QSize PresentationViewer::initialSize(const QSize &available)
{
    return QSize(std::min(1160, available.width() * 9 / 10), std::min(740, available.height() * 9 / 10));
}

void PresentationViewer::showSlide(int index)
{
    if (index < 0 || index >= slideFiles.size() || index == currentIndex)
        return;
    currentIndex = index;
    slide->setImage(folder.filePath(slideFiles.at(index)), index == 0);
    pageLabel->setText(QStringLiteral("%1 / %2").arg(index + 1).arg(slideFiles.size()));
    previousButton->setEnabled(index > 0);
    nextButton->setEnabled(index < slideFiles.size() - 1);
}

void PresentationViewer::toggleFullScreen()
{
    if (!isFullScreen()) {
        wasMaximized = isMaximized();
        showFullScreen();
    } else if (wasMaximized) {
        showMaximized();
    } else {
        showNormal();
    }
}

void PresentationViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && isFullScreen()) {
        toggleFullScreen();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PresentationViewer::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        fullScreenButton->setText(isFullScreen() ? Localization::tr("Выйти из полноэкранного режима")
                                                 : Localization::tr("Во весь экран"));
}

} // namespace studio
