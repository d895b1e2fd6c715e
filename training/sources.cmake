list(APPEND ORVENTO_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/trainings.cpp ${CMAKE_CURRENT_LIST_DIR}/trainings.h
    ${CMAKE_CURRENT_LIST_DIR}/edit_trainings.cpp ${CMAKE_CURRENT_LIST_DIR}/edit_trainings.h
    ${CMAKE_CURRENT_LIST_DIR}/edit_trsub.cpp ${CMAKE_CURRENT_LIST_DIR}/edit_trsub.h
    ${CMAKE_CURRENT_LIST_DIR}/edit_trstud.cpp ${CMAKE_CURRENT_LIST_DIR}/edit_trstud.h
    ${CMAKE_CURRENT_LIST_DIR}/edit_trpay.cpp ${CMAKE_CURRENT_LIST_DIR}/edit_trpay.h
    ${CMAKE_CURRENT_LIST_DIR}/trainingget.cpp ${CMAKE_CURRENT_LIST_DIR}/trainingget.h
    ${CMAKE_CURRENT_LIST_DIR}/hzform.cpp ${CMAKE_CURRENT_LIST_DIR}/hzform.h
    ${CMAKE_CURRENT_LIST_DIR}/calendar.cpp ${CMAKE_CURRENT_LIST_DIR}/calendar.h
    ${CMAKE_CURRENT_LIST_DIR}/attendance.cpp ${CMAKE_CURRENT_LIST_DIR}/attendance.h
)
