/*
 * Renders the SVG pictures of the Qt resources into icons and keeps each result in one cache,
 * which the other two functions reach through SvgIcon. Icons of the desktop theme bypass that
 * cache. The cache has no lock, so calls must come from the GUI thread.
 */
#include "AppIcons.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace vornres {

QIcon SvgIcon(const QString& name) {
    // Rendered once per name for the run.
    static QHash<QString, QIcon> cache;
    if (auto it = cache.constFind(name); it != cache.constEnd()) return *it;
    QIcon icon;
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    QSvgRenderer renderer(path);
    if (QFile::exists(path) && renderer.isValid() &&
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        for (int size : {16, 20, 24, 32, 48, 64}) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter);
            painter.end();
            icon.addPixmap(pixmap);
        }
    }
    // A null icon is stored too, so a name first asked for before the GUI application exists stays
    // null for the run.
    cache.insert(name, icon);
    return icon;
}

QIcon ThemeOrSvgIcon(const QString& themeName, const QString& name) {
    if (!themeName.isEmpty() && QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
    return SvgIcon(name);
}

QIcon ProgramIcon() { return SvgIcon(QStringLiteral("app")); }

}  // namespace vornres
