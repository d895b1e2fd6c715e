list(APPEND ORVENTO_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/edit_payment.cpp ${CMAKE_CURRENT_LIST_DIR}/edit_payment.h
    ${CMAKE_CURRENT_LIST_DIR}/payments.cpp ${CMAKE_CURRENT_LIST_DIR}/payments.h
)
