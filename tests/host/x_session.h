/*
 * XServer starts Xvfb on a display the server chooses and learns the display number from its
 * output. XClient connects to that display and inspects top-level windows through XCB. Tests
 * should create the server first and check that display() is non-empty before connecting a client
 * and checking ok(). Every reply is held in a Reply, which frees it with std::free when it goes
 * out of scope.
 */
#pragma once
// An X server of the test's own and a client that treats the program's
// windows as a window manager would: finds them, reads their frame and
// stacking, asks them to close.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

namespace hosttest {

// XCB replies are allocated with malloc and owned by the caller, hence std::free as the deleter.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

class XServer {
  public:
    XServer() {
        // -displayfd: the server picks a free display and writes its number to stdout.
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp")});
        // If Xvfb cannot be started, display_ stays empty, and that is how callers detect the
        // failure.
        if (!server_.waitForStarted(10000))
            return;
        const QDeadlineTimer deadline(15000);
        // Waits for a whole first line, up to 15 s in total across all reads; the condition does
        // the waiting, so the body is empty.
        while (!server_.canReadLine() && server_.waitForReadyRead(int(deadline.remainingTime()))) {
        }
        const QByteArray line = server_.readLine().trimmed();
        // A line "99" gives ":99"; an empty or missing line leaves display_ empty.
        if (!line.isEmpty())
            display_ = QStringLiteral(":") + QString::fromLatin1(line);
    }
    ~XServer() {
        // Asks the server to stop, then waits for it for up to 5 s.
        server_.terminate();
        server_.waitForFinished(5000);
    }

    const QString& display() const { return display_; }

  private:
    QProcess server_;
    QString display_;
};

class XClient {
  public:
    // xcb_connect returns a connection object even when it fails, so ok() must be checked before
    // the client is used.
    explicit XClient(const QString& display)
        : connection_(xcb_connect(display.toLatin1().constData(), nullptr)) {}
    ~XClient() { xcb_disconnect(connection_); }

    bool ok() const { return xcb_connection_has_error(connection_) == 0; }

    // A mapped top-level window with this title.
    std::optional<xcb_window_t> findWindow(const QByteArray& title) {
        // Searches only the direct children of the first screen's root, that is, the top-level
        // windows.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr), &std::free);
        if (!tree)
            return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(connection_,
                                                xcb_get_window_attributes(connection_, children[i]), nullptr),
                &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            // WM_NAME is read up to 256 four-byte units, which is 1024 bytes; a longer title is
            // cut short and will not match.
            Reply<xcb_get_property_reply_t> name(
                xcb_get_property_reply(connection_,
                                       xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_NAME,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                       nullptr),
                &std::free);
            // The title is compared byte for byte, and the first viewable window that matches is
            // returned.
            if (name && QByteArray(static_cast<const char*>(xcb_get_property_value(name.get())),
                                   xcb_get_property_value_length(name.get())) == title)
                return children[i];
        }
        return std::nullopt;
    }

    // Mapped top-level windows, bottom to top.
    std::vector<xcb_window_t> stacking() {
        std::vector<xcb_window_t> windows;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr), &std::free);
        if (!tree)
            return windows;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        // The X server lists a window's children in stacking order, bottom first, so the vector
        // keeps that order.
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(connection_,
                                                xcb_get_window_attributes(connection_, children[i]), nullptr),
                &std::free);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                windows.push_back(children[i]);
        }
        return windows;
    }

    // A plain window of the test's own, mapped over everything.
    xcb_window_t coverScreen() {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const xcb_window_t window = xcb_generate_id(connection_);
        // A window manager does not manage an override-redirect window, so the window keeps the
        // full-screen size and position given here.
        const uint32_t values[] = {1}; // override-redirect: placed as it is
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0,
                          screen->width_in_pixels, screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
        // Mapping puts it above its siblings. The flush sends the requests now, since nothing else
        // here sends them.
        xcb_map_window(connection_, window);
        xcb_flush(connection_);
        return window;
    }

    QRect frame(xcb_window_t window) {
        Reply<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr), &std::free);
        // The position is relative to the parent window; a failed query gives an empty QRect.
        return g ? QRect(g->x, g->y, g->width, g->height) : QRect();
    }

    // What a window manager sends when the user closes a window.
    void askToClose(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        // data32[0] names the protocol being requested and data32[1] carries the time; format 32
        // means the data is read as 32-bit values.
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With propagation off and an empty event mask, the event goes to the client that created
        // the window, here the program under test.
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

  private:
    xcb_atom_t atom(const char* name) {
        // only_if_exists is 0, so the atom is created if it does not exist yet; a failed reply
        // gives XCB_ATOM_NONE.
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_connection_t* connection_;
};

} // namespace hosttest
