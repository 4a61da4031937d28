# Fails on any qmllint warning in the QML module "App" as the build lays it out.
#   cmake -DQMLLINT=... -DBUILD_DIR=... -P qml_lint.cmake
file(GLOB files ${BUILD_DIR}/App/*.qml)
if(NOT files)
  message(FATAL_ERROR "no QML files under ${BUILD_DIR}/App: build first")
endif()
# Two of Qt 6.4's categories stay off. "unqualified" flags every id reached from
# a delegate or an inline component; its cure, pragma ComponentBehavior: Bound,
# stops 6.4 from creating those components through a Loader or createObject.
# "deferred-property-id" flags an id inside a control's contentItem or
# background, which only makes that item be created at once.
execute_process(COMMAND ${QMLLINT} -I ${BUILD_DIR} --unqualified disable --deferred-property-id disable ${files}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR err MATCHES "Warning:")
  message("${out}${err}")
  message(FATAL_ERROR "qmllint reported findings")
endif()
