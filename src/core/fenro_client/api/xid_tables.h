#pragma once
// The Unicode identifier properties XID_Start and XID_Continue (Unicode Standard Annex 31), from
// tables generated once by scripts/generate_xid_tables.js and checked in.
#include <string_view>

namespace fenro::api_client {

// The Unicode version the tables were generated from, for example "15.0.0".
std::string_view xid_unicode_version() noexcept;

bool is_xid_start(char32_t c) noexcept;
// XID_Continue holds every XID_Start character as well.
bool is_xid_continue(char32_t c) noexcept;

}  // namespace fenro::api_client
