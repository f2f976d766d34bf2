#pragma once
// A tray icon as the desktops' tray protocol has it: an org.kde.StatusNotifierItem
// object with its menu as com.canonical.dbusmenu, on a connection of its own
// to the session bus, registered with the session's StatusNotifierWatcher.
//
// An icon nobody draws would be worse than none (a window hidden behind it
// could not come back), so creating one fails unless a watcher with a host is
// there, and once made the icon reports itself lost when the watcher goes, its
// last host leaves or the bus connection closes. Everything runs in the
// thread-default main context of the thread that created it.
#include <gio/gio.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"
#include "desktop/janela/window_system.hpp"

namespace morvik::janela {

class StatusNotifierIcon {
 public:
  // `address`: a bus address; empty for the session bus. `lost` is called from
  // the main context after the icon is gone; the object may then be destroyed.
  static Resultado<std::unique_ptr<StatusNotifierIcon>> create(const TrayIcon& icon, TrayHandlers handlers,
                                                               const std::string& address = {});
  ~StatusNotifierIcon();
  StatusNotifierIcon(const StatusNotifierIcon&) = delete;
  StatusNotifierIcon& operator=(const StatusNotifierIcon&) = delete;

  void set_menu(const std::vector<TrayMenuItem>& menu);
  void set_tooltip(std::string_view tooltip);
  // The name the item is registered under with the watcher.
  const std::string& bus_name() const { return bus_name_; }

 private:
  StatusNotifierIcon(TrayIcon icon, TrayHandlers handlers);
  Resultado<void> connect(const std::string& address);
  bool host_registered(GError** error);
  void check_host();
  void report_lost();

  static void on_sni_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_sni_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                   GError**, gpointer self);
  static void on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                    GError**, gpointer self);
  static void on_watcher_owner(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                               GVariant* parameters, gpointer self);
  static void on_host_gone(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                           gpointer self);
  static void on_closed(GDBusConnection*, gboolean, GError*, gpointer self);
  static gboolean on_lost_idle(gpointer self);

  GVariant* menu_item(std::size_t index) const;
  GVariant* layout(gint32 parent) const;
  void menu_event(gint32 item, const gchar* event);
  std::string icon_name() const;
  std::string icon_folder() const;
  void emit(const char* path, const char* interface, const char* signal, GVariant* parameters);

  TrayIcon icon_;
  TrayHandlers handlers_;
  GDBusConnection* bus_ = nullptr;
  std::string bus_name_;
  guint32 revision_ = 1;
  guint item_object_ = 0;
  guint menu_object_ = 0;
  guint owner_watch_ = 0;
  guint host_watch_ = 0;
  gulong closed_handler_ = 0;
  guint lost_source_ = 0;
  bool lost_ = false;
};

}  // namespace morvik::janela
