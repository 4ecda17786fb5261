#include "app/edit_box_menu.h"

#include "app/app.h"

#include <QLineEdit>
#include <QMenu>

#include <memory>

namespace tovrel {

void addEditBoxMenu(App& app, std::vector<EditBoxMenuItem> items) {
    const auto shared = std::make_shared<const std::vector<EditBoxMenuItem>>(std::move(items));
    for (const QString& box : {QStringLiteral("编辑框1"), QStringLiteral("编辑框2")}) {
        auto* edit = qobject_cast<QLineEdit*>(app.control(box));
        if (edit == nullptr) continue;
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(
            edit, &QWidget::customContextMenuRequested, edit, [&app, edit, box, shared](QPoint at) {
                const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
                menu->setObjectName(QStringLiteral("编辑框菜单"));
                menu->addSeparator();
                std::vector<QAction*> actions;
                for (const EditBoxMenuItem& item : *shared) {
                    actions.push_back(menu->addAction(item.caption));
                    actions.back()->setObjectName(item.caption);
                }
                QAction* chosen = menu->exec(edit->mapToGlobal(at));
                for (std::size_t i = 0; i < actions.size(); ++i)
                    if (chosen != nullptr && chosen == actions[i])
                        app.window().runHandler([&](App& running) { (*shared)[i].run(running, box); });
            });
    }
}

} // namespace tovrel
