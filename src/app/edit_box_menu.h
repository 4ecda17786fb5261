#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

namespace tovrel {

class App;

// An item that the right-click menu of 编辑框1 and 编辑框2 offers after the standard text menu; it runs as
// a click handler, told which box was clicked.
struct EditBoxMenuItem {
    QString caption; // also the action's object name
    std::function<void(App&, QStringView box)> run;
};

// Gives both boxes their menu: the standard text menu, a separator, then the items in order.
void addEditBoxMenu(App& app, std::vector<EditBoxMenuItem> items);

} // namespace tovrel
