// A bare WebKitGTK window, the floor that BM_VideoPageCpu measures the app's video page against:
// a GtkWindow holding a WebKitWebView of WIDTH x HEIGHT with the app page's drawing settings
// (drawn by the CPU, autoplay, the player's background, no scrollbars, laid out 480 CSS pixels
// across), showing HTML as if it came from BASE. It prints "loaded" when the page has loaded.
//   bench_peer_bare_webkit WIDTH HEIGHT BASE HTML
#include <cstdio>
#include <cstdlib>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  if (argc != 5 || !gtk_init_check(nullptr, nullptr)) return 2;
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      "media-playback-requires-user-gesture", FALSE, nullptr);
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                            webkit_web_context_new_ephemeral(), "settings",
                                            settings, "website-policies", policies, nullptr));
  const GdkRGBA background{0x33 / 255.0, 0x33 / 255.0, 0x33 / 255.0, 1};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
  webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view), width / 480.0);
  webkit_user_content_manager_add_style_sheet(
      webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view)),
      webkit_user_style_sheet_new(":root { scrollbar-width: none; }",
                                  WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr));
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event) {
                     if (event == WEBKIT_LOAD_FINISHED) std::printf("loaded\n");
                     std::fflush(stdout);
                   }),
                   nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), argv[4], argv[3]);
  gtk_main();
}
