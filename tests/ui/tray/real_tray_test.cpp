// The tray icon in real trays: a StatusNotifierItem host over D-Bus (a watcher of
// the test's own) and an XEmbed tray (tint2 under openbox), each on a private Xvfb
// display with a private session bus. The probe program holds the icon; this test
// reads what the desktop sees and acts as the desktop does.
//
// Every process is started here, tied to this process (it dies with it), and
// stopped by its own id at the end of the test.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "wait.h"

namespace kavro {
namespace {

using test::WaitUntil;

// A child process whose standard output is read line by line.
class Child {
public:
    Child(const QString& program, const QStringList& arguments,
          const QProcessEnvironment& environment) {
        process_.setProgram(program);
        process_.setArguments(arguments);
        process_.setProcessEnvironment(environment);
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine()) {
                lines_.append(QString::fromUtf8(process_.readLine()).trimmed());
            }
        });
        process_.start();
        started_ = process_.waitForStarted(10000);
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return started_; }
    const QStringList& Lines() const { return lines_; }

    // The first line from `from` on that starts with `prefix`, waiting for it.
    std::optional<QString> WaitForLine(const QString& prefix, qsizetype from = 0) {
        std::optional<QString> found;
        WaitUntil([&] {
            for (qsizetype i = from; i < lines_.size(); ++i) {
                if (lines_.at(i).startsWith(prefix)) {
                    found = lines_.at(i);
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    void Send(const QString& line) { process_.write((line + QLatin1Char('\n')).toUtf8()); }

    bool WaitForExit(int* code) {
        if (!WaitUntil([&] { return process_.state() == QProcess::NotRunning; })) {
            return false;
        }
        *code = process_.exitCode();
        return process_.exitStatus() == QProcess::NormalExit;
    }

    // Ends the process by its id: politely first.
    void Stop() {
        if (process_.state() == QProcess::NotRunning) {
            return;
        }
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

private:
    QProcess process_;
    QStringList lines_;
    bool started_ = false;
};

// One X connection of the test's own, to look at windows as the desktop sees them.
class XDisplay {
public:
    explicit XDisplay(const QString& name)
        : connection_(xcb_connect(name.toLatin1().constData(), nullptr)) {}
    ~XDisplay() { xcb_disconnect(connection_); }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool Connected() const { return xcb_connection_has_error(connection_) == 0; }

    xcb_window_t Root() const {
        return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }

    xcb_atom_t Atom(const char* name) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    xcb_window_t SelectionOwner(const char* selection) {
        Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, Atom(selection)), nullptr));
        return reply ? reply->owner : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    }

    xcb_window_t Parent(xcb_window_t window) {
        Reply<xcb_query_tree_reply_t> reply(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
        return reply ? reply->parent : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    }

    xcb_window_t Focus() {
        Reply<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        return reply ? reply->focus : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    }

    bool Viewable(xcb_window_t window) {
        Reply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // The window's top-left corner on the screen.
    std::optional<QPoint> Position(xcb_window_t window) {
        Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, Root(), 0, 0), nullptr));
        if (!reply) {
            return std::nullopt;
        }
        return QPoint(reply->dst_x, reply->dst_y);
    }

    QList<xcb_atom_t> Atoms(xcb_window_t window, const char* property) {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, Atom(property), XCB_ATOM_ATOM, 0, 64),
            nullptr));
        QList<xcb_atom_t> atoms;
        if (reply && reply->format == 32) {
            const auto* values =
                static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
            const int count = xcb_get_property_value_length(reply.get()) / 4;
            for (int i = 0; i < count; ++i) {
                atoms.append(values[i]);
            }
        }
        return atoms;
    }

    std::optional<xcb_window_t> WindowProperty(xcb_window_t window, const char* property) {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, Atom(property), XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
            return std::nullopt;
        }
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    }

private:
    template <typename T>
    using Reply = std::unique_ptr<T, decltype([](T* p) { std::free(p); })>;

    xcb_connection_t* connection_;
};

// A private X display and session bus, and the environment children get.
class Desktop {
public:
    Desktop() {
        if (!runtime_.isValid()) {
            return;
        }
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"),
                            runtime_.filePath(QStringLiteral("config")));
        environment_.insert(QStringLiteral("XDG_CACHE_HOME"),
                            runtime_.filePath(QStringLiteral("cache")));
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment_.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        environment_.remove(QStringLiteral("WAYLAND_DISPLAY"));

        // Xvfb picks a free display number and writes it to the given descriptor.
        xvfb_ =
            std::make_unique<Child>(QStringLiteral("Xvfb"),
                                    QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1280x1024x24")},
                                    environment_);
        const std::optional<QString> number = xvfb_->WaitForLine(QString());
        bus_ = std::make_unique<Child>(
            QStringLiteral("dbus-daemon"),
            QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")},
            environment_);
        const std::optional<QString> address = bus_->WaitForLine(QStringLiteral("unix:"));
        if (!number || number->isEmpty() || !address) {
            return;
        }
        display_name_ = QLatin1Char(':') + *number;
        environment_.insert(QStringLiteral("DISPLAY"), display_name_);
        environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), *address);
        bus_connection_name_ = QStringLiteral("kavro-tray-test");
        bus_connection_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(*address, bus_connection_name_));
        x_ = std::make_unique<XDisplay>(display_name_);
        ready_ = bus_connection_->isConnected() && x_->Connected();
    }

    ~Desktop() {
        // Children first, in the reverse order of their start; the display and bus last.
        children_.clear();
        x_.reset();
        if (bus_connection_) {
            bus_connection_.reset();
            QDBusConnection::disconnectFromBus(bus_connection_name_);
        }
        bus_.reset();
        xvfb_.reset();
    }

    bool Ready() const { return ready_; }
    QDBusConnection& Bus() { return *bus_connection_; }
    XDisplay& X() { return *x_; }

    Child& Start(const QString& program, const QStringList& arguments = {}) {
        children_.push_back(std::make_unique<Child>(program, arguments, environment_));
        return *children_.back();
    }

    void Stop(Child& child) {
        child.Stop();
        std::erase_if(children_, [&](const auto& c) { return c.get() == &child; });
    }

    // xdotool on this display; true when it ran to its end.
    bool Xdotool(const QStringList& arguments) {
        QProcess xdotool;
        xdotool.setProcessEnvironment(environment_);
        xdotool.start(QStringLiteral("xdotool"), arguments);
        return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
    }

private:
    QTemporaryDir runtime_;
    QProcessEnvironment environment_;
    std::unique_ptr<Child> xvfb_;
    std::unique_ptr<Child> bus_;
    QString display_name_;
    QString bus_connection_name_;
    std::unique_ptr<QDBusConnection> bus_connection_;
    std::unique_ptr<XDisplay> x_;
    std::vector<std::unique_ptr<Child>> children_;
    bool ready_ = false;
};

Child& StartProbe(Desktop& desktop) {
    return desktop.Start(QStringLiteral(KAVRO_TRAY_PROBE));
}

// ---- reading a StatusNotifierItem and its dbusmenu ----

const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

QVariant ItemProperty(QDBusConnection& bus, const QString& service, const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, kItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kItemInterface << name;
    const QDBusMessage reply = bus.call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return reply.arguments().at(0).value<QDBusVariant>().variant();
}

// An a(iiay) image list: each image ARGB32 in network byte order.
QList<QImage> ReadImages(const QDBusArgument& argument) {
    QList<QImage> images;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray data;
        argument.beginStructure();
        argument >> width >> height >> data;
        argument.endStructure();
        QImage image(width, height, QImage::Format_ARGB32);
        for (int i = 0; i < width * height && 4 * i + 3 < data.size(); ++i) {
            const auto byte = [&](int k) { return static_cast<unsigned char>(data.at(4 * i + k)); };
            image.setPixel(i % width, i / width, qRgba(byte(1), byte(2), byte(3), byte(0)));
        }
        images.append(image);
    }
    argument.endArray();
    return images;
}

QString ToolTipTitle(QDBusConnection& bus, const QString& service) {
    const QVariant value = ItemProperty(bus, service, QStringLiteral("ToolTip"));
    if (!value.canConvert<QDBusArgument>()) {
        return {};
    }
    const QDBusArgument argument = value.value<QDBusArgument>();
    QString icon_name;
    QString title;
    QString text;
    argument.beginStructure();
    argument >> icon_name;
    ReadImages(argument);
    argument >> title >> text;
    argument.endStructure();
    return title;
}

// Whether two pictures are the same but for the rounding of half-covered pixels
// on their way through premultiplied alpha.
bool SamePicture(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) {
        return false;
    }
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = pa.pixel(x, y);
            const QRgb q = pb.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 ||
                std::abs(qBlue(p) - qBlue(q)) > 2 || std::abs(qAlpha(p) - qAlpha(q)) > 2) {
                return false;
            }
        }
    }
    return true;
}

// The sizes of the images the item offers, for a readable failure.
std::string OfferedSizes(QDBusConnection& bus, const QString& service) {
    const QVariant value = ItemProperty(bus, service, QStringLiteral("IconPixmap"));
    std::string sizes;
    if (value.canConvert<QDBusArgument>()) {
        for (const QImage& image : ReadImages(value.value<QDBusArgument>())) {
            sizes += std::to_string(image.width()) + "x" + std::to_string(image.height()) + " ";
        }
    }
    return sizes;
}

// The image of `size` pixels among those the item offers.
QImage SmallIcon(QDBusConnection& bus, const QString& service, int size = 16) {
    const QVariant value = ItemProperty(bus, service, QStringLiteral("IconPixmap"));
    if (!value.canConvert<QDBusArgument>()) {
        return {};
    }
    for (const QImage& image : ReadImages(value.value<QDBusArgument>())) {
        if (image.size() == QSize(size, size)) {
            return image;
        }
    }
    return {};
}

QImage Frame(int index, int size = 16) {
    return QImage(size == 16 ? QStringLiteral(":/icons/tray-frame-%1.png").arg(index)
                             : QStringLiteral(":/icons/tray-frame-%1-%2.png").arg(index).arg(size))
        .convertToFormat(QImage::Format_ARGB32);
}

struct MenuEntry {
    int id = 0;
    QVariantMap properties;
};

QList<MenuEntry> MenuEntries(QDBusConnection& bus, const QString& service, const QString& path) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, kMenuInterface, QStringLiteral("GetLayout"));
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = bus.call(call);
    QList<MenuEntry> entries;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
        return entries;
    }
    const QDBusArgument layout = reply.arguments().at(1).value<QDBusArgument>();
    int root_id = 0;
    QVariantMap root_properties;
    layout.beginStructure();
    layout >> root_id >> root_properties;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        const QDBusArgument item = child.variant().value<QDBusArgument>();
        MenuEntry entry;
        item.beginStructure();
        item >> entry.id >> entry.properties;
        item.endStructure();
        entries.append(entry);
    }
    layout.endArray();
    layout.endStructure();
    return entries;
}

bool MenuEvent(QDBusConnection& bus, const QString& service, const QString& path, int id,
               const QString& event) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, kMenuInterface, QStringLiteral("Event"));
    call << id << event << QVariant::fromValue(QDBusVariant(0)) << 0u;
    return bus.call(call).type() == QDBusMessage::ReplyMessage;
}

int EntryId(const QList<MenuEntry>& entries, const QString& label) {
    for (const MenuEntry& entry : entries) {
        if (entry.properties.value(QStringLiteral("label")).toString() == label) {
            return entry.id;
        }
    }
    return -1;
}

// Sends a command and waits until the probe has done it and the X server has seen
// what it asked for.
bool DoAndSync(Child& probe, const QString& command) {
    const qsizetype from = probe.Lines().size();
    probe.Send(command);
    probe.Send(QStringLiteral("sync"));
    return probe.WaitForLine(QStringLiteral("synced"), from).has_value();
}

TEST(RealTray, AStatusNotifierHostSeesTheHintFramesAndMenuAndItsActivationIsAClick) {
    Desktop desktop;
    ASSERT_TRUE(desktop.Ready());
    const QString watcher_script = QStringLiteral(KAVRO_WATCHER_SCRIPT);
    Child* watcher = &desktop.Start(QStringLiteral("/usr/bin/python3"), {watcher_script});
    ASSERT_TRUE(watcher->WaitForLine(QStringLiteral("ready")));

    Child& probe = StartProbe(desktop);
    ASSERT_TRUE(probe.WaitForLine(QStringLiteral("ready host=sni")))
        << probe.Lines().join(QLatin1Char('\n')).toStdString();
    const std::optional<QString> registered = watcher->WaitForLine(QStringLiteral("registered "));
    ASSERT_TRUE(registered);
    const QString service = registered->section(QLatin1Char(' '), 1);
    QDBusConnection& bus = desktop.Bus();

    EXPECT_EQ(ToolTipTitle(bus, service), QStringLiteral("Kavro Radio"));
    // Every size the host may show is the frame drawn for it.
    for (const int size : {16, 22, 24, 32}) {
        EXPECT_TRUE(SamePicture(SmallIcon(bus, service, size), Frame(0, size)))
            << size << " among " << OfferedSizes(bus, service);
    }

    // The menu as a host shows it: the captions with their access keys, the separator.
    const QString menu_path =
        ItemProperty(bus, service, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    ASSERT_EQ(menu_path, QStringLiteral("/MenuBar"));
    const QList<MenuEntry> entries = MenuEntries(bus, service, menu_path);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].properties.value(QStringLiteral("label")).toString(),
              QStringLiteral("라디오 보이기(_V)"));
    EXPECT_EQ(entries[1].properties.value(QStringLiteral("type")).toString(),
              QStringLiteral("separator"));
    EXPECT_EQ(entries[2].properties.value(QStringLiteral("label")).toString(),
              QStringLiteral("종료(_X)"));

    // Open the menu and choose the show item, as a host does.
    QDBusMessage about_to_show = QDBusMessage::createMethodCall(service, menu_path, kMenuInterface,
                                                                QStringLiteral("AboutToShow"));
    about_to_show << 0;
    EXPECT_EQ(bus.call(about_to_show).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(MenuEvent(bus, service, menu_path, 0, QStringLiteral("opened")));
    EXPECT_TRUE(probe.WaitForLine(QStringLiteral("menu-shown")));
    const qsizetype before_click = probe.Lines().size();
    ASSERT_TRUE(MenuEvent(bus, service, menu_path,
                          EntryId(entries, QStringLiteral("라디오 보이기(_V)")),
                          QStringLiteral("clicked")));
    EXPECT_TRUE(probe.WaitForLine(QStringLiteral("triggered show"), before_click));

    // A left click on the icon: one activation, a click, which shows or hides the
    // strip by itself; the show item does not run on top of it.
    const qsizetype before_activate = probe.Lines().size();
    QDBusMessage activate = QDBusMessage::createMethodCall(service, kItemPath, kItemInterface,
                                                           QStringLiteral("Activate"));
    activate << 0 << 0;
    EXPECT_EQ(bus.call(activate).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(probe.WaitForLine(QStringLiteral("clicked"), before_activate));
    EXPECT_TRUE(DoAndSync(probe, QStringLiteral("host")));
    EXPECT_FALSE(probe.Lines().mid(before_activate).contains(QStringLiteral("triggered show")));

    // The animation reaches the host, and so does a long hint, cut to 127 characters.
    probe.Send(QStringLiteral("interval 20"));
    probe.Send(QStringLiteral("cycle on"));
    EXPECT_TRUE(WaitUntil([&] { return SmallIcon(bus, service) == Frame(1); }));
    EXPECT_TRUE(WaitUntil([&] { return SmallIcon(bus, service) == Frame(2); }));
    probe.Send(QStringLiteral("cycle off"));
    probe.Send(QStringLiteral("hint ") + QString(200, QChar(0xD55C)));
    EXPECT_TRUE(
        WaitUntil([&] { return ToolTipTitle(bus, service) == QString(127, QChar(0xD55C)); }));

    // The desktop's tray restarts: the icon registers with the new watcher by itself.
    desktop.Stop(*watcher);
    watcher = &desktop.Start(QStringLiteral("/usr/bin/python3"), {watcher_script});
    EXPECT_TRUE(watcher->WaitForLine(QStringLiteral("registered ") + service));

    // The exit item ends the program, and the item leaves with it.
    ASSERT_TRUE(MenuEvent(bus, service, menu_path, EntryId(entries, QStringLiteral("종료(_X)")),
                          QStringLiteral("clicked")));
    EXPECT_TRUE(probe.WaitForLine(QStringLiteral("triggered exit")));
    int exit_code = -1;
    EXPECT_TRUE(probe.WaitForExit(&exit_code));
    EXPECT_EQ(exit_code, 0);
    EXPECT_TRUE(watcher->WaitForLine(QStringLiteral("unregistered ") + service));
}

// The icon window the probe reports, once a tray has taken it in; a restarted tray
// takes in a new window, never the one it had before.
std::optional<xcb_window_t> EmbeddedIconWindow(Desktop& desktop, Child& probe,
                                               xcb_window_t previous = XCB_WINDOW_NONE) {
    std::optional<xcb_window_t> embedded;
    WaitUntil([&] {
        const qsizetype from = probe.Lines().size();
        probe.Send(QStringLiteral("icon-window"));
        const std::optional<QString> line = probe.WaitForLine(QStringLiteral("icon-window "), from);
        if (!line) {
            return false;
        }
        const auto window = static_cast<xcb_window_t>(line->section(QLatin1Char(' '), 1).toUInt());
        XDisplay& x = desktop.X();
        if (window != 0 && window != previous && x.Parent(window) != x.Root() &&
            x.Viewable(window)) {
            embedded = window;
            return true;
        }
        return false;
    });
    return embedded;
}

TEST(RealTray, AnXEmbedTrayTakesTheIconWhichAnswersClicksAndComesBackAfterTheTrayRestarts) {
    Desktop desktop;
    ASSERT_TRUE(desktop.Ready());
    XDisplay& x = desktop.X();
    desktop.Start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(WaitUntil(
        [&] { return x.WindowProperty(x.Root(), "_NET_SUPPORTING_WM_CHECK").has_value(); }));
    Child* tray = &desktop.Start(QStringLiteral("tint2"));
    ASSERT_TRUE(
        WaitUntil([&] { return x.SelectionOwner("_NET_SYSTEM_TRAY_S0") != XCB_WINDOW_NONE; }));

    Child& probe = StartProbe(desktop);
    const std::optional<QString> ready = probe.WaitForLine(QStringLiteral("ready host=xembed"));
    ASSERT_TRUE(ready) << probe.Lines().join(QLatin1Char('\n')).toStdString();
    const auto window =
        static_cast<xcb_window_t>(ready->section(QStringLiteral("window="), 1).toUInt());

    std::optional<xcb_window_t> icon = EmbeddedIconWindow(desktop, probe);
    ASSERT_TRUE(icon);
    // tint2 may still lay its tray out after it took the icon in: click where the
    // icon has stayed for a while, not where it was first put.
    std::optional<QPoint> corner;
    QDeadlineTimer settled(300);
    ASSERT_TRUE(WaitUntil([&] {
        const std::optional<QPoint> now = x.Position(*icon);
        if (!now || now != corner || !x.Viewable(*icon)) {
            corner = now;
            settled.setRemainingTime(300);
            return false;
        }
        return settled.hasExpired();
    }));
    const QString cx = QString::number(corner->x() + 8);
    const QString cy = QString::number(corner->y() + 8);
    ASSERT_TRUE(desktop.Xdotool({QStringLiteral("mousemove"), cx, cy}));

    // A single left click is a click and runs no item; the right button opens the
    // menu as it goes down, before it comes up.
    const qsizetype before_clicks = probe.Lines().size();
    ASSERT_TRUE(desktop.Xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(probe.WaitForLine(QStringLiteral("clicked"), before_clicks));
    ASSERT_TRUE(desktop.Xdotool({QStringLiteral("mousedown"), QStringLiteral("3")}));
    EXPECT_TRUE(probe.WaitForLine(QStringLiteral("menu-shown"), before_clicks));
    EXPECT_FALSE(probe.Lines().mid(before_clicks).contains(QStringLiteral("triggered show")));
    ASSERT_TRUE(desktop.Xdotool({QStringLiteral("mouseup"), QStringLiteral("3")}));
    ASSERT_TRUE(desktop.Xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(probe.WaitForLine(QStringLiteral("menu-hidden"), before_clicks));
    EXPECT_FALSE(probe.Lines().mid(before_clicks).contains(QStringLiteral("triggered show")));

    // A double-click runs the default item.
    const qsizetype before_double = probe.Lines().size();
    ASSERT_TRUE(
        desktop.Xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
    EXPECT_TRUE(probe.WaitForLine(QStringLiteral("triggered show"), before_double));

    // The strip leaves the taskbar and stays on top, where it was.
    const std::optional<QPoint> strip_before = x.Position(window);
    ASSERT_TRUE(strip_before);
    const xcb_atom_t skip_taskbar = x.Atom("_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t above = x.Atom("_NET_WM_STATE_ABOVE");
    EXPECT_TRUE(x.Atoms(window, "_NET_WM_STATE").contains(above));
    EXPECT_FALSE(x.Atoms(window, "_NET_WM_STATE").contains(skip_taskbar));
    probe.Send(QStringLiteral("hide-taskbar"));
    EXPECT_TRUE(probe.WaitForLine(QStringLiteral("taskbar-hidden 1")));
    EXPECT_TRUE(WaitUntil([&] { return x.Atoms(window, "_NET_WM_STATE").contains(skip_taskbar); }));
    EXPECT_TRUE(x.Atoms(window, "_NET_WM_STATE").contains(above));
    EXPECT_EQ(x.Position(window), strip_before);
    EXPECT_TRUE(x.Viewable(window));

    // The tray restarts: a new tray manager takes the icon in again.
    desktop.Stop(*tray);
    tray = &desktop.Start(QStringLiteral("tint2"));
    EXPECT_TRUE(EmbeddedIconWindow(desktop, probe, *icon));

    probe.Send(QStringLiteral("quit"));
    int exit_code = -1;
    EXPECT_TRUE(probe.WaitForExit(&exit_code));
    EXPECT_EQ(exit_code, 0);
}

TEST(RealTray, ShowingTheStripBringsItForwardUnlessItIsMinimised) {
    // No window manager: only the program's own requests move the focus here.
    Desktop desktop;
    ASSERT_TRUE(desktop.Ready());
    XDisplay& x = desktop.X();
    Child& probe = StartProbe(desktop);
    const std::optional<QString> ready = probe.WaitForLine(QStringLiteral("ready "));
    ASSERT_TRUE(ready);
    const auto strip =
        static_cast<xcb_window_t>(ready->section(QStringLiteral("window="), 1).toUInt());

    ASSERT_TRUE(DoAndSync(probe, QStringLiteral("other")));
    const auto other = static_cast<xcb_window_t>(
        probe.WaitForLine(QStringLiteral("other-window "))->section(QLatin1Char(' '), 1).toUInt());
    ASSERT_EQ(x.Focus(), other);

    ASSERT_TRUE(DoAndSync(probe, QStringLiteral("show-again")));
    EXPECT_EQ(x.Focus(), strip);

    // Put in the tray and shown again without restoring: it stays minimised and
    // the focus stays where it was.
    ASSERT_TRUE(DoAndSync(probe, QStringLiteral("other")));
    ASSERT_EQ(x.Focus(), other);
    ASSERT_TRUE(DoAndSync(probe, QStringLiteral("to-tray")));
    ASSERT_TRUE(DoAndSync(probe, QStringLiteral("show-at-0")));
    EXPECT_EQ(x.Focus(), other);
    ASSERT_TRUE(DoAndSync(probe, QStringLiteral("show-again")));
    EXPECT_EQ(x.Focus(), strip);
}

}  // namespace
}  // namespace kavro

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
