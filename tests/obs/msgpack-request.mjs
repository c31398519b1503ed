// One request to the vendor "quickmuster" through obs-websocket's MessagePack protocol, for the obs layer: its strings
// go as the bytes the JavaScript string encodes to, so that a lone surrogate ("\ud800") reaches OBS as bytes that are
// not UTF-8, as from a client that sends raw bytes.
//   node msgpack-request.mjs PORT TYPE DATA    prints the vendor's response data as JSON
// DATA is a JSON object. Exits 1 when no server answers or the request fails, 2 on wrong arguments.
import OBSWebSocket, { EventSubscription } from 'obs-websocket-js/msgpack';

const [port, requestType, dataText] = process.argv.slice(2);
if (!/^[0-9]+$/.test(port ?? '') || !requestType || dataText === undefined) {
	console.error('usage: msgpack-request.mjs PORT TYPE DATA');
	process.exit(2);
}
const requestData = JSON.parse(dataText);
const obs = new OBSWebSocket();
const timer = setTimeout(() => {
	console.error('msgpack-request: no answer within 10 s');
	process.exit(1);
}, 10000);
try {
	await obs.connect(`ws://127.0.0.1:${port}`, undefined, { eventSubscriptions: EventSubscription.None });
	const response = await obs.call('CallVendorRequest', { vendorName: 'quickmuster', requestType, requestData });
	console.log(JSON.stringify(response.responseData ?? null));
} catch (error) {
	console.error(`msgpack-request: ${error.message}`);
	process.exit(1);
}
clearTimeout(timer);
await obs.disconnect();
