#pragma once

#include "app/window_definition.h"

#include <QHash>
#include <QImage>
#include <QWidget>

#include <vector>

namespace tovrel {

// The About card: frameless, modal over every other window of the program, which hold their input and keep
// their look, closed by a press on the close mark in its top-right corner.
class AboutWindow final : public QWidget {
    Q_OBJECT
public:
    AboutWindow();
    ~AboutWindow() override;

    // Creates a new card and shows it centred.
    static AboutWindow* open();

    QWidget* control(const QString& name) const { return m_controls.value(name); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QImage m_background;
    QHash<QString, QWidget*> m_controls;
};

inline constexpr int aboutWidth = 380;
inline constexpr int aboutHeight = 252;

const std::vector<ControlDef>& aboutWindowDefinition();

} // namespace tovrel
