// The page the host serves to browsers: one control on a canvas, its picture refreshed through
// "frame" requests, mouse and keys passed on as "input", a line to call methods, and the events.
#pragma once

#include <string>

// The page's HTML with the access token written into its script.
std::string HostPageHtml(const std::string& token);
