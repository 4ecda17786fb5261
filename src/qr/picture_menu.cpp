#include "qr/picture_menu.h"

#include "app/app.h"
#include "app/message_presenter.h"
#include "runtime/picture_box.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QSaveFile>
#include <QSpinBox>

namespace tovrel {

namespace {

const QString pngFilter = QStringLiteral("PNG 图片 (*.png)");
const QString svgFilter = QStringLiteral("SVG 矢量图 (*.svg)");

bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

} // namespace

QrPictureKeeper::QrPictureKeeper(App& app, PictureBox& box) : QObject(&box), m_app(app), m_box(box) {
    setObjectName(QStringLiteral("二维码图片框保管"));
    m_box.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&m_box, &QWidget::customContextMenuRequested, this, &QrPictureKeeper::openMenu);
}

void QrPictureKeeper::showsCodeOf(const Text& link) {
    m_link = link;
    m_shownBytes = m_box.picture();
}

void QrPictureKeeper::showsNoCode() {
    m_link.reset();
    m_shownBytes.clear();
}

std::optional<Text> QrPictureKeeper::shownLink() const {
    if (!m_link || !m_box.hasImage() || m_box.picture() != m_shownBytes) return std::nullopt;
    return m_link;
}

void QrPictureKeeper::openMenu(const QPoint& at) {
    const std::optional<Text> link = shownLink();
    QMenu menu(&m_box);
    menu.setObjectName(QStringLiteral("二维码图片菜单"));
    QAction* copy = menu.addAction(QStringLiteral("复制二维码图片"));
    QAction* save = menu.addAction(QStringLiteral("另存为…"));
    copy->setEnabled(link.has_value());
    save->setEnabled(link.has_value());
    QAction* chosen = menu.exec(m_box.mapToGlobal(at));
    if (chosen == nullptr || !link) return;
    m_app.window().runHandler([&](App&) {
        if (chosen == copy) copyPicture();
        if (chosen == save) saveAs(*link);
    });
}

void QrPictureKeeper::copyPicture() {
    QGuiApplication::clipboard()->setImage(m_box.image());
}

void QrPictureKeeper::saveAs(const Text& link) {
    const auto code = m_codes.code(link);
    if (!code) return;
    const Platform& platform = m_app.platform();
    const QString name = fromGbk(exportTimeStamp(platform.clock()) + "短地址"_gbk);
    QrSaveDialog dialog(&m_app.window(), platform.desktopFolder(), name, code->sideModules());
    if (dialog.exec() != QDialog::Accepted) return;
    QByteArray bytes;
    if (dialog.format() == QrSaveDialog::Format::Svg) {
        bytes = code->svg();
    } else {
        const Bytes png = code->png(dialog.side());
        bytes = QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size()));
    }
    if (!bytes.isEmpty() && writeFile(dialog.path(), bytes)) return;
    m_app.showMessage("保存二维码失败！"_gbk, StyleError, "错误"_gbk);
}

QrPictureKeeper& qrPictureKeeper(App& app) {
    auto* box = qobject_cast<PictureBox*>(app.control(u"二维码图片框"));
    Q_ASSERT(box != nullptr);
    if (auto* keeper = box->findChild<QrPictureKeeper*>(QString(), Qt::FindDirectChildrenOnly))
        return *keeper;
    return *new QrPictureKeeper(app, *box);
}

QrSaveDialog::QrSaveDialog(QWidget* parent, const QString& folder, const QString& name, int smallestSide)
    : QFileDialog(parent, QStringLiteral("另存为")), m_side(new QSpinBox(this)) {
    setObjectName(QStringLiteral("二维码另存为对话框"));
    // Qt's own dialog everywhere: it has room for the size, and it looks and behaves the same on every
    // desktop.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters({pngFilter, svgFilter});
    setDefaultSuffix(QStringLiteral("png"));
    if (!folder.isEmpty()) setDirectory(folder);
    selectFile(name + QStringLiteral(".png"));

    m_side->setObjectName(QStringLiteral("二维码尺寸框"));
    m_side->setRange(std::max(qrBoxSide, smallestSide), qrMaxSide);
    m_side->setValue(std::max(512, m_side->minimum()));
    m_side->setSuffix(QStringLiteral(" 像素"));
    auto* label = new QLabel(QStringLiteral("图片尺寸："), this);
    label->setBuddy(m_side);
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(m_side, row, 1);
    }
    connect(this, &QFileDialog::filterSelected, this, [this](const QString& filter) {
        const bool png = filter == pngFilter;
        setDefaultSuffix(png ? QStringLiteral("png") : QStringLiteral("svg"));
        m_side->setEnabled(png);
    });
}

QrSaveDialog::Format QrSaveDialog::format() const {
    const QString suffix = QFileInfo(path()).suffix().toLower();
    if (suffix == QLatin1String("svg")) return Format::Svg;
    if (suffix == QLatin1String("png")) return Format::Png;
    return selectedNameFilter() == svgFilter ? Format::Svg : Format::Png;
}

int QrSaveDialog::side() const {
    return m_side->value();
}

QString QrSaveDialog::path() const {
    return selectedFiles().value(0);
}

} // namespace tovrel
