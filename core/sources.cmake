list(APPEND ORVENTO_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/runtime.cpp ${CMAKE_CURRENT_LIST_DIR}/runtime.h
    ${CMAKE_CURRENT_LIST_DIR}/safefile.cpp ${CMAKE_CURRENT_LIST_DIR}/safefile.h
    ${CMAKE_CURRENT_LIST_DIR}/clock.cpp ${CMAKE_CURRENT_LIST_DIR}/clock.h
    ${CMAKE_CURRENT_LIST_DIR}/timer.cpp ${CMAKE_CURRENT_LIST_DIR}/timer.h
    ${CMAKE_CURRENT_LIST_DIR}/exitcodes.h
    ${CMAKE_CURRENT_LIST_DIR}/digest.cpp ${CMAKE_CURRENT_LIST_DIR}/digest.h
    ${CMAKE_CURRENT_LIST_DIR}/permissioncodes.cpp ${CMAKE_CURRENT_LIST_DIR}/permissioncodes.h
    ${CMAKE_CURRENT_LIST_DIR}/permissiontext.cpp ${CMAKE_CURRENT_LIST_DIR}/permissiontext.h
    ${CMAKE_CURRENT_LIST_DIR}/scramble.cpp ${CMAKE_CURRENT_LIST_DIR}/scramble.h
    ${CMAKE_CURRENT_LIST_DIR}/text.cpp ${CMAKE_CURRENT_LIST_DIR}/text.h
    ${CMAKE_CURRENT_LIST_DIR}/peversion.cpp ${CMAKE_CURRENT_LIST_DIR}/peversion.h
    ${CMAKE_CURRENT_LIST_DIR}/updatesite.cpp ${CMAKE_CURRENT_LIST_DIR}/updatesite.h
    ${CMAKE_CURRENT_LIST_DIR}/versioncompare.cpp ${CMAKE_CURRENT_LIST_DIR}/versioncompare.h
)
