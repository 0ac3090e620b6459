// KV_GetNetworkInfo's document: the machine's name and its network interfaces, as unformatted XML
// that fits in limit bytes (interfaces that do not fit are left out, the document stays whole):
//   <?xml version="1.0" encoding="UTF-8"?><NetworkInfo><HostName>..</HostName>
//   <Interface><Name>eth0</Name><Up>true</Up><MAC>02:42:ac:11:00:02</MAC><IPv4>172.17.0.2</IPv4>
//   <Netmask>255.255.0.0</Netmask><IPv6>fe80::42:acff:fe11:2</IPv6></Interface>...</NetworkInfo>
#pragma once

#include <cstddef>
#include <string>

namespace kovel {

std::string networkInfoDocument(std::size_t limit);

}  // namespace kovel
