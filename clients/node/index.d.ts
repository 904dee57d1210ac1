/** Modifiers: "cmd+shift", or an array of words such as ["cmd", "shift"]. */
export type Mods = string | readonly string[];

export interface StartOptions {
  /** The agent to run; else INPUTAGENT_BINARY, the per-platform package, PATH. */
  binary?: string;
  /** The agent's whole environment (default: this process's). */
  env?: NodeJS.ProcessEnv;
  /** How long a reply may take beyond the command's own pauses; null: no limit. */
  timeoutMs?: number | null;
}

export interface Point {
  x: number;
  y: number;
}

export interface App {
  /** Empty when unknown. */
  name: string;
  bundle: string;
}

export type Reply = {[member: string]: unknown};

/** An error reply (`reply` holds it), or an agent that is gone. */
export declare class AgentError extends Error {
  constructor(message: string, reply?: Reply);
  readonly reply?: Reply;
}

/** No reply came within the timeout: the agent was killed. */
export declare class AgentTimeoutError extends AgentError {}

export declare class Agent {
  static start(options?: StartOptions): Promise<Agent>;
  private constructor();
  /** Whether this agent may post input. */
  trusted(): Promise<boolean>;
  /** Whether secure keyboard entry is on. */
  secure(): Promise<boolean>;
  frontmost(): Promise<App>;
  cursor(): Promise<Point>;
  move(x: number, y: number): Promise<void>;
  click(
    x: number,
    y: number,
    options?: {button?: 'left' | 'right' | 'middle'; count?: number; mods?: Mods},
  ): Promise<void>;
  /** Presses the left button where the pointer is. */
  down(): Promise<void>;
  /** Releases the left button where the pointer is. */
  up(): Promise<void>;
  drag(x1: number, y1: number, x2: number, y2: number, options?: {mods?: Mods}): Promise<void>;
  /** `x` and `y` together, or neither: with them, a move comes first. */
  scroll(options?: {
    amount?: number;
    direction?: 'down' | 'up' | 'left' | 'right';
    x?: number;
    y?: number;
    mods?: Mods;
  }): Promise<void>;
  type(text: string): Promise<void>;
  /** Rejects with AgentError("Unknown key: ...") for a name the agent does not know. */
  key(combo: string, options?: {repeat?: number}): Promise<void>;
  /** `duration` in seconds, at most 10. */
  hold(key: string, options?: {duration?: number}): Promise<void>;
  /** Sends one raw request; resolves with its reply, error replies included. */
  request(request: {cmd: string; [member: string]: unknown}): Promise<Reply>;
  /** Closes the agent's input once the requests made are answered, and waits for it to exit. */
  close(): Promise<void>;
}
