// The ES module face of the CommonJS package: the same classes.
import inputagent from './index.js';

export const {Agent, AgentError, AgentTimeoutError} = inputagent;
export default inputagent;
