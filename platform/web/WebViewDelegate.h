#pragma once

#include <string>

namespace web {

class WebView;

// How a navigation came about.
enum class NavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

// What a web view tells its owner, on the main thread.
class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  // Every navigation of the view's main frame, the view's own requests and
  // followed links alike: answers whether it is loaded. A refused one
  // leaves the page as it is.
  virtual bool webView_shouldStartLoadWithRequest_navigationType(WebView& view, const std::string& url,
                                                                 NavigationType type) = 0;
  virtual void webViewDidStartLoad(WebView& /*view*/) {}
  virtual void webViewDidFinishLoad(WebView& /*view*/) {}
  // A load that did not come through: the address (without credentials)
  // and the engine's reason.
  virtual void webView_didFailLoadWithError(WebView& /*view*/, const std::string& /*url*/,
                                            const std::string& /*error*/) {}
};

}  // namespace web
