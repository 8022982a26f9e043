# The names and the version of desktop/config.json, read once for the parts of
# the build that write them into other formats (Windows resources, desktop
# entry, metainfo, Debian package), so that none of them can drift apart.
set(LUMORA_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/config.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${LUMORA_CONFIG_FILE}")
file(READ "${LUMORA_CONFIG_FILE}" lumora_config_text)
string(JSON LUMORA_PRODUCT_NAME GET "${lumora_config_text}" productName)
string(JSON LUMORA_VERSION GET "${lumora_config_text}" version)
string(JSON LUMORA_IDENTIFIER GET "${lumora_config_text}" identifier)
string(JSON LUMORA_PACKAGE_NAME GET "${lumora_config_text}" package name)
string(JSON LUMORA_DESCRIPTION GET "${lumora_config_text}" package description)
unset(lumora_config_text)
