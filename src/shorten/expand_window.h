#pragma once

#include <QStringView>

namespace tovrel {

class App;

// 查看短链接去向: the hops of the address in the box, in a dialog, after the wait of any request.
void showLinkTrace(App& app, QStringView box);

} // namespace tovrel
