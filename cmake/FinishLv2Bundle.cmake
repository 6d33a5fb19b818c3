# Run after the framework writes an LV2 bundle's dsp.ttl (cmake -DTTL=... -DMINOR=... -DMICRO=... -P).
# The framework derives minor version 0 from 1.0.0, which LV2 reserves for experimental
# plug-ins that hosts hide, so the bundle declares the stable version the build computed.
# It also names the ttl file itself as the maker's e-mail and home page, which hosts
# show; we have neither to declare.
file(READ "${TTL}" ttl)
foreach(line "lv2:minorVersion [0-9]+ ;" "lv2:microVersion [0-9]+ ;" "doap:revision \"[^\"]*\" ;")
    string(REGEX MATCHALL "${line}" found "${ttl}")
    list(LENGTH found count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "${TTL}: expected one '${line}', found ${count}")
    endif()
endforeach()
string(REGEX REPLACE "lv2:minorVersion [0-9]+ ;" "lv2:minorVersion ${MINOR} ;" ttl "${ttl}")
string(REGEX REPLACE "lv2:microVersion [0-9]+ ;" "lv2:microVersion ${MICRO} ;" ttl "${ttl}")
string(REGEX REPLACE "doap:revision \"[^\"]*\" ;" "doap:revision \"${MINOR}.${MICRO}\" ;" ttl "${ttl}")
string(REGEX REPLACE "\n[ \t]*foaf:(homepage|mbox) <> ;" "" ttl "${ttl}")
file(WRITE "${TTL}" "${ttl}")
