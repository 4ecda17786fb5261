#pragma once

#include "qr/qr_code.h"
#include "runtime/text.h"

#include <QFileDialog>
#include <QObject>

#include <optional>

class QPoint;
class QSpinBox;

namespace tovrel {

class App;
class PictureBox;

// What the QR picture box keeps beside its picture: the codes made here, which link the code it
// shows says, and its right-click menu.
class QrPictureKeeper final : public QObject {
    Q_OBJECT
public:
    QrPictureKeeper(App& app, PictureBox& box);

    PictureBox& box() { return m_box; }
    QrCodeCache& codes() { return m_codes; }

    // The box now shows a code that says `link`; or no code at all.
    void showsCodeOf(const Text& link);
    void showsNoCode();
    // The link of the code in the box; none when the box shows no code or its picture changed since.
    std::optional<Text> shownLink() const;

    // The right-click menu at a point of the box; runs the chosen item.
    void openMenu(const QPoint& at);

private:
    void copyPicture();
    void saveAs(const Text& link);

    App& m_app;
    PictureBox& m_box;
    QrCodeCache m_codes;
    std::optional<Text> m_link;
    Bytes m_shownBytes;
};

// The keeper of 二维码图片框, attached on first use.
QrPictureKeeper& qrPictureKeeper(App& app);

// Where to save a QR code, as PNG of a chosen side or as SVG.
class QrSaveDialog final : public QFileDialog {
    Q_OBJECT
public:
    enum class Format { Png, Svg };

    // `name` without its suffix; PNG sides run from `smallestSide` (at least 175) to 2048.
    QrSaveDialog(QWidget* parent, const QString& folder, const QString& name, int smallestSide);

    Format format() const;
    int side() const;
    // The chosen file, with the format's suffix when it had none.
    QString path() const;

private:
    QSpinBox* m_side;
};

} // namespace tovrel
