// Address of the built kernel.wasm: the viewer build resolves 'kestrune-kernel.wasm' to the
// file scripts/build produced and emits it, hashed, among the assets.
import url from 'kestrune-kernel.wasm?url';

export default url;
