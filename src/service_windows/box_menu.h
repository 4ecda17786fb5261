#pragma once

#include <QPoint>

namespace tovrel {

class App;

// Right-click menu of service box number at a global position.
void openServiceMenu(App& app, int number, const QPoint& where);

// Asks for a .sxcu file and opens the editor of box number filled from it; a refusal is an error box.
void importSxcu(App& app, int number);

// Writes box number's service as a .sxcu file the user names; what goes wrong is an error box.
void exportSxcu(App& app, int number);

} // namespace tovrel
