# The Debian package: built once with cpack, then linted, its contents and
# dependencies checked, and its program run from the unpacked files alone.
set(ORVENTO_TEST_DEB ${CMAKE_BINARY_DIR}/package-test/orvento_${PROJECT_VERSION}_amd64.deb)
add_test(NAME package_build COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -B ${CMAKE_BINARY_DIR}/package-test
    --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
set_tests_properties(package_build PROPERTIES FIXTURES_SETUP orvento_deb TIMEOUT 600)
foreach(check lint contents install)
    add_test(NAME package_${check} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_package.sh ${check}
        ${ORVENTO_TEST_DEB} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
    set_tests_properties(package_${check} PROPERTIES FIXTURES_REQUIRED orvento_deb TIMEOUT 600)
endforeach()
# The office server set-up, run twice on a Firebird server of its own in
# namespaces (root only), with the backup service's command and a restore.
add_test(NAME package_setup_server COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_setup_server.sh ${ORVENTO_TEST_DEB}
    ${CMAKE_SOURCE_DIR})
set_tests_properties(package_setup_server PROPERTIES FIXTURES_REQUIRED orvento_deb TIMEOUT 600 SKIP_RETURN_CODE 77)
