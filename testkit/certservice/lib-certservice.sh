# Sourced by shell scripts that point the application or a test command at the local certificate service.
#
#   start_cert_service CERTS WORKDIR [ARGS...]
#
# starts certservice.py over the certificate folder CERTS, with its CA, TLS files and ready file in WORKDIR
# and ARGS passed on, stopping with the sourcing script; waits up to 30 s until it is ready; then exports
# KIVO_CERT_SERVICE_URL and KIVO_CA_BUNDLE for it, and sets cert_service_pid and cert_service_base
# (https://127.0.0.1:<port>, for file URLs).
start_cert_service() {
  local certs=$1 work=$2 here
  shift 2
  here=$(dirname "${BASH_SOURCE[0]}")
  mkdir -p "$work"
  rm -f "$work/ready"
  /usr/bin/python3 "$here/certservice.py" --certs "$certs" --ready-file "$work/ready" --workdir "$work" \
    --parent-pid $$ "$@" >/dev/null 2>&1 &
  cert_service_pid=$!
  for _ in $(seq 300); do [ -s "$work/ready" ] && break; sleep 0.1; done
  cert_service_base=$(sed -n 's/^base=//p' "$work/ready")
  KIVO_CERT_SERVICE_URL=$(sed -n 's/^url=//p' "$work/ready")
  KIVO_CA_BUNDLE=$(sed -n 's/^ca=//p' "$work/ready")
  export KIVO_CERT_SERVICE_URL KIVO_CA_BUNDLE
}
